#!/bin/sh
# Opening gross.dxf (64 MB) to a scene beside the peer's parse of the same file: paired
# whole-process runs, alternating which side starts, then the medians and their ratio.
#   sh bench/cad_peer/compare.sh BUILD_DIR [RUNS]
set -eu
build=$1
runs=${2:-5}
modules=$build/cad_peer/node_modules
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The probe and the bench run in a home of their own.
export HOME="$work" APPDATA="$work" XDG_CONFIG_HOME="$work" XDG_DATA_HOME="$work" XDG_CACHE_HOME="$work" \
    XDG_STATE_HOME="$work" XDG_RUNTIME_DIR="$work"
"$build/bin/zarn_probe" cad fixture "$work/cad" --mb 64 >/dev/null
file=$work/cad/gross.dxf
now() { date +%s%N; }
ours() { "$build/bin/bench_core" cad_scene --open "$file" >"$work/ours.json"; }
peer() { node bench/cad_peer/peer.js "$modules" "$file" --parse-only >"$work/peer.json"; }
: >"$work/ours.ms"
: >"$work/peer.ms"
i=0
while [ $i -lt "$runs" ]; do
    for side in $( [ $((i % 2)) -eq 0 ] && echo "ours peer" || echo "peer ours"); do
        start=$(now)
        $side
        echo $(( ($(now) - start) / 1000000 )) >>"$work/$side.ms"
    done
    echo "run $((i + 1)): ours $(tail -n 1 "$work/ours.ms") ms $(cat "$work/ours.json"), peer $(tail -n 1 "$work/peer.ms") ms $(cat "$work/peer.json")"
    i=$((i + 1))
done
median() { sort -n "$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
o=$(median "$work/ours.ms")
p=$(median "$work/peer.ms")
echo "{\"oursProcessMs\": $o, \"peerProcessMs\": $p, \"ratio\": $(awk -v o="$o" -v p="$p" 'BEGIN { printf "%.2f", p / o }'), \"target\": 4}"
