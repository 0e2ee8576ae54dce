# Shared by run.sh and test.sh: install what is missing, configure and build one tree.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
JOBS=${JOBS:-$(nproc)}

install_deps() { bash "$ROOT/scripts/install-deps.sh"; }

# usage: configure_tree DIR [cmake options...]
configure_tree() {
  local dir=$1; shift
  cmake -S "$ROOT" -B "$dir" -G Ninja "$@" >/dev/null
}

# usage: build_targets DIR [targets...]; every target of the tree when none is named.
build_targets() {
  local dir=$1; shift
  local targets=()
  for target in "$@"; do targets+=(--target "$target"); done
  cmake --build "$dir" -j "$JOBS" "${targets[@]}"
}
