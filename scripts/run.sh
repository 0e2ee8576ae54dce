#!/usr/bin/env bash
# Installs what is missing, builds the player in the optimised tree and runs it
# on the bundled sample project. Extra arguments go to the player (options such
# as -resolution 1024x768 or -scale 0.5).
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_deps
BUILD="$ROOT/build/release"
configure_tree "$BUILD" -DCMAKE_BUILD_TYPE=Release -DSTAGE2D_BUILD_TESTS=OFF
# The player alone (and what it loads): the benchmarks and tools of this tree
# build on request (`cmake --build build/release`); CI compiles them all.
build_targets "$BUILD" stage2d-player
exec "$BUILD/app/player/stage2d-player" "$ROOT/samples/xiangqi" "$@"
