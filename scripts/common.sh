# Shared by run.sh and test.sh: install what is missing, configure and build one tree.
# usage: build_tree DIR [cmake options...]
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
JOBS=${JOBS:-$(nproc)}

install_deps() { bash "$ROOT/scripts/install-deps.sh"; }

build_tree() {
  local dir=$1; shift
  cmake -S "$ROOT" -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$JOBS"
}
