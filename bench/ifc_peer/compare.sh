#!/bin/sh
# The engine's meshes of both test houses and a 100 MB gross.ifc beside the peer's: the
# comparison of compare.js and one paired whole-process timing of each side per file.
#   sh bench/ifc_peer/compare.sh BUILD_DIR
set -eu
build=$1
modules=$build/ifc_peer/node_modules
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The probe and the bench run in a home of their own.
export HOME="$work" APPDATA="$work" XDG_CONFIG_HOME="$work" XDG_DATA_HOME="$work" XDG_CACHE_HOME="$work" \
    XDG_RUNTIME_DIR="$work"
"$build/bin/zarn_probe" ifc fixture "$work/models" --mb 100 >/dev/null
for name in haus_ifc2x3.ifc haus_ifc4.ifc gross.ifc; do
    file=$work/models/$name
    echo "== $name"
    "$build/bin/zarn_probe" ifc mesh "$file" --dump >"$work/ours.json"
    node bench/ifc_peer/peer.js "$modules" "$file" --mesh >"$work/peer.json"
    node bench/ifc_peer/compare.js "$work/ours.json" "$work/peer.json" "$work/models/truth.json" "$name"
    start=$(date +%s%N)
    "$build/bin/bench_ifc" ifc_tessellate --mesh "$file" >/dev/null
    middle=$(date +%s%N)
    node bench/ifc_peer/peer.js "$modules" "$file" --mesh >/dev/null
    end=$(date +%s%N)
    echo "{\"engineProcessMs\": $(( (middle - start) / 1000000 )), \"peerProcessMs\": $(( (end - middle) / 1000000 ))}"
done
