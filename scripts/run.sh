#!/usr/bin/env bash
# Installs what is missing, builds the optimised tree and runs the player on
# the bundled sample project. Extra arguments go to the player (options such
# as -resolution 1024x768 or -scale 0.5).
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_deps
BUILD="$ROOT/build/release"
build_tree "$BUILD" -DCMAKE_BUILD_TYPE=Release -DSTAGE2D_BUILD_TESTS=OFF
exec "$BUILD/app/player/stage2d-player" "$ROOT/samples/xiangqi" "$@"
