#!/bin/sh
# Runs ezdxf_peer.py on the LibreCAD drawings and the project's own houses, in a folder of its own;
# with "write" as the second argument ezdxf_write_peer.py, which checks the files the writer makes.
# Exit 77 (skipped) without python3-ezdxf or librecad-data.
probe="$1"
mode="$2"
here=$(dirname "$0")
librecad=/usr/share/librecad
if ! /usr/bin/python3 -c "import ezdxf" 2>/dev/null || [ ! -d "$librecad" ]; then
    echo "python3-ezdxf oder librecad-data fehlt"
    exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export APPDATA="$work/appdata" HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
    XDG_CACHE_HOME="$work/cache" XDG_STATE_HOME="$work/state" XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=offscreen
mkdir -p "$APPDATA" "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
"$probe" cad fixture "$work/houses" >/dev/null || exit 1
if [ "$mode" = write ]; then
    mkdir -p "$work/out"
    /usr/bin/python3 "$here/ezdxf_write_peer.py" --probe "$probe" --work "$work/out" "$work/houses" "$librecad"
    exit $?
fi
exec /usr/bin/python3 "$here/ezdxf_peer.py" --probe "$probe" "$work/houses" "$librecad"
