#!/usr/bin/env bash
# Installs what is missing, builds the optimised tree and runs the program.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_deps
BUILD="$ROOT/build/release"
build_tree "$BUILD" -DCMAKE_BUILD_TYPE=Release -DSTAGE2D_BUILD_TESTS=OFF
# Until the desktop shell exists there is no window to open: list what was built.
echo
echo "Built in $BUILD. Programs to run:"
find "$BUILD" -maxdepth 3 -type f -perm -u+x ! -name '*.so' ! -path '*/CMakeFiles/*' -printf '  %P\n' | sort
