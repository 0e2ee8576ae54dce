#!/usr/bin/env bash
# Installs what is missing, builds the test tree (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every test. Extra arguments go to ctest.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_deps
BUILD="$ROOT/build/test"
build_tree "$BUILD" -DCMAKE_BUILD_TYPE=Debug -DSTAGE2D_SANITIZE=ON -DSTAGE2D_BUILD_BENCHMARKS=OFF
cd "$BUILD"
# One virtual display for the whole run: suites that need GL find it in DISPLAY.
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j "$JOBS" "$@"
