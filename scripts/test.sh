#!/usr/bin/env bash
# Installs what is missing, builds the test tree (AddressSanitizer and
# UndefinedBehaviorSanitizer) with every program of the repository, benchmarks
# included, and runs every test. Extra arguments go to ctest.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_deps
BUILD="$ROOT/build/test"
# Lean on purpose (CI builds this tree from nothing on two cores): the
# optimisation the sanitizers want (-O1, set with STAGE2D_SANITIZE) and line
# tables only (-g1), which is all a sanitizer report needs for file:line in its
# stacks; the objects are half the size and compile a quarter faster than with
# -g. The benchmarks are compiled (not run) so that one that stops building
# fails here and not in the optimised tree a newcomer builds. Warnings are
# errors here, so the project's code stays free of them.
configure_tree "$BUILD" -DCMAKE_BUILD_TYPE=Debug -DSTAGE2D_SANITIZE=ON -DSTAGE2D_BUILD_BENCHMARKS=ON \
  -DSTAGE2D_WARNINGS_AS_ERRORS=ON -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1
build_targets "$BUILD"
cd "$BUILD"
# One virtual display for the whole run: suites that need GL find it in DISPLAY.
# -noreset: by default the server resets whenever its last client leaves, and a
# window opened during that reset fails ("Failed to open display").
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" ctest --output-on-failure -j "$JOBS" "$@"
