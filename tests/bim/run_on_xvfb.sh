#!/bin/sh
# Runs the viewer page tests on a virtual X display with GLX; ends with 77 (skipped) when no such
# display can be made here.
if ! command -v xvfb-run >/dev/null 2>&1; then
    echo "bim_page_tests: übersprungen, xvfb-run fehlt (Paket xvfb)." >&2
    exit 77
fi
unset WAYLAND_DISPLAY
# Under AddressSanitizer the web engine's own destructor of its page adapter frees one of its objects
# by a smaller type; that one check stays off here, where every test holds a web view.
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}new_delete_type_mismatch=0"
export ASAN_OPTIONS
QT_QPA_PLATFORM=xcb
export QT_QPA_PLATFORM
exec xvfb-run -a -s "-screen 0 1280x1024x24 +extension GLX" "$@"
