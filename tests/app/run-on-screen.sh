#!/bin/sh
# Runs a test program on an X server of its own whose one screen has the given size, at the given
# Qt scale factor, and stops the server afterwards. The window fills the screen it starts on, so
# these tests cannot share the display of the others.
# Usage: run-on-screen.sh WIDTHxHEIGHT SCALE PROGRAM [ARGUMENT...]
set -u
size=$1
scale=$2
shift 2
work=$(mktemp -d) || exit 1
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset 3>"$work/display" 2>"$work/server.log" &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -rf "$work"' EXIT
# The server writes its display number once it accepts clients.
tries=0
until grep -q '[0-9]' "$work/display" 2>/dev/null; do
    if ! kill -0 "$server" 2>/dev/null || [ "$tries" -ge 600 ]; then
        echo "the X server did not start:" >&2
        cat "$work/server.log" >&2
        exit 1
    fi
    sleep 0.1
    tries=$((tries + 1))
done
DISPLAY=":$(tr -d '\n' <"$work/display")" QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR="$scale" \
    LIBGL_ALWAYS_SOFTWARE=1 "$@"
status=$?
exit "$status"
