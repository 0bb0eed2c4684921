#!/usr/bin/env bash
# Captures every byte the terminal screen sends for an untouched game, with
# the start, a stop and its return, a terminal too small for a moment and
# the end around it (term_frame_bytes), for each terminal type the tests
# use, with and without UTF-8, on a terminal of the screen's size, of 24
# rows and a larger one. Prints one line per run: its SHA-256, its size and
# what it ran. Two builds send the same bytes when their lines are equal:
#
#   bench/term/capture_bytes.sh build > /tmp/before.txt
#   ... change the screen code, rebuild ...
#   bench/term/capture_bytes.sh build > /tmp/after.txt
#   diff /tmp/before.txt /tmp/after.txt
#
# KV_CAPTURE_DIR keeps the captured files there (else a scratch directory,
# removed at the end); KV_CAPTURE_SECONDS sets the game time (60).
set -euo pipefail
build=${1:-build}
program=$build/bench/term/term_frame_bytes
[ -x "$program" ] || { echo "capture_bytes: no $program (build with -DKV_BENCH=ON)" >&2; exit 1; }
seconds=${KV_CAPTURE_SECONDS:-60}
dir=${KV_CAPTURE_DIR:-}
if [ -z "$dir" ]; then
    dir=$(mktemp -d /tmp/capture_bytes.XXXXXX)
    trap 'rm -rf "$dir"' EXIT
fi
mkdir -p "$dir"
for term in tmux-256color xterm-256color screen-256color xterm linux vt100 vt220 vt52 ansi; do
    for locale in C.UTF-8 C; do
        for size in 25x80 24x80 30x100; do
            name=$term.$locale.$size
            "$program" --seconds "$seconds" --term "$term" --locale "$locale" \
                --rows "${size%x*}" --cols "${size#*x}" --out "$dir/$name.out" 2>/dev/null
            sum=$(sha256sum < "$dir/$name.out")
            echo "${sum%% *} $(stat -c %s "$dir/$name.out") $name"
        done
    done
done
