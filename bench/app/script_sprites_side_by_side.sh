#!/usr/bin/env bash
# The side-by-side comparison of script-driven sprite frames, player against the
# peer engine, to be run on a machine at rest (load average below 3):
#   bash bench/app/script_sprites_side_by_side.sh [BUILD_DIR] [ROUNDS]
# BUILD_DIR is an optimised tree with the benchmarks (build/release, built with
# `cmake --build build/release --target script_sprite_bench`), ROUNDS the
# alternating runs of each side (3). Runs script_sprite_bench under a virtual
# screen: 1,000, 5,000 and 20,000 sprites of one 4 x 4 picture moved by a
# scheduled script function (`s:setPositionX(s:getPositionX() + off)`, the
# "move" rows; the 5,000 row is that scene of 5,000 moving sprites), then
# moved, turned and tinted (the "spin" rows), at an animation interval of
# 1/1000 s, alternating with the peer's own script drawing the same. Prints the
# machine, the peer's version and the load average before and after; each row
# shows every round and the fastest of each side with the load as it started.
set -euo pipefail

build=${1:-build/release}
rounds=${2:-3}
bench="$build/bench/app/script_sprite_bench"
if [[ ! -x $bench ]]; then
    echo "no $bench: cmake --build $build --target script_sprite_bench" >&2
    exit 1
fi
command -v love >/dev/null || { echo "the peer is not installed: bash scripts/install-deps.sh --bench" >&2; exit 1; }

echo "machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), $(nproc) processors, $(uname -sr)"
echo "peer: $(love --version 2>&1 | head -1)"
echo "started $(date -u '+%Y-%m-%d %H:%M:%S UTC'), load average $(cut -d' ' -f1-3 /proc/loadavg)"
xvfb-run -a -s "-screen 0 1280x1024x24" "$bench" "$rounds"
echo "ended $(date -u '+%Y-%m-%d %H:%M:%S UTC'), load average $(cut -d' ' -f1-3 /proc/loadavg)"
