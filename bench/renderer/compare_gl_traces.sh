#!/usr/bin/env bash
# Records the GL calls of one frame of renderer_bench (1,000 quads, or N) and of the
# peer engine drawing the same quads, and prints, side by side, how many calls
# of each kind each one makes per frame: buffer (re)specifications and
# uploads, maps, binds, capability and mask changes, state queries, uniform
# uploads, clears, draws. Before that it prints how each one set up its window:
# the frame buffer (ours: the depth, stencil and samples it got; the peer's: the
# colour, depth and stencil bits, samples and double buffering it asked GLX
# for), the context each made and any swap-interval call.
# The frames' full call lists are left in the output folder (ours.frame.txt,
# peer.frame.txt) for a closer look.
#
# Usage: bash bench/renderer/compare_gl_traces.sh [BUILD_DIR] [OUTPUT_DIR] [N]
#   BUILD_DIR   the optimised tree (default build/release)
#   OUTPUT_DIR  where the traces and dumps go (default: a new temporary folder)
#   N           quads per frame (default 1000)
# Needs apitrace and love (bash scripts/install-deps.sh --bench); runs itself
# under xvfb-run when there is no display.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build/release}" && pwd)
out=${2:-$(mktemp -d)}
quads=${3:-1000}
mkdir -p "$out"
bench="$build/bench/renderer/renderer_bench"
[[ -x "$bench" ]] || { echo "no $bench: build the benchmarks first" >&2; exit 1; }
for tool in apitrace love; do
  command -v "$tool" >/dev/null || { echo "no $tool: bash scripts/install-deps.sh --bench" >&2; exit 1; }
done

if [[ -z "${DISPLAY:-}" ]]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$build" "$out" "$quads"
fi

# Both draw a warm-up of 20 frames, then the one frame compared: the calls
# between the last two buffer swaps.
STAGE2D_BENCH_FRAMES=1 STAGE2D_BENCH_QUADS="$quads" apitrace trace -o "$out/ours.trace" "$bench" >/dev/null \
  2>"$out/ours.log"
apitrace trace -o "$out/peer.trace" love "$here/peer" "$quads" 1 >/dev/null 2>"$out/peer.log"

lastFrame() {
  apitrace dump --call-nos=no --arg-names=no "$1" |
    awk '/SwapBuffers/ { n++; frame[n] = body; body = ""; next } /^[a-zA-Z]/ { body = body $0 "\n" }
         END { printf "%s", frame[n] }'
}
lastFrame "$out/ours.trace" >"$out/ours.frame.txt"
lastFrame "$out/peer.trace" >"$out/peer.frame.txt"

# The window's set-up. GLFW picks our configuration itself from the full list
# (no GLX request shows it), so ours is what the benchmark read back from GL
# after making its window (depth, stencil and samples of the frame buffer it
# got); the peer's is its GLX request (the driver may round it up). Then each
# one's context creation and any swap-interval call the trace holds.
windowSetup() {
  apitrace dump --call-nos=no "$1" |
    grep -E '^(glXChooseFBConfig|glXChooseVisual|glXCreateContextAttribsARB|glXCreateNewContext|glXCreateContext|glXSwapInterval[A-Z]*)\(' |
    awk '!seen[$0]++' | sed -E 's/^/  /'
}
echo "window set-up, ours:"
grep -E '^frame buffer:' "$out/ours.log" | sed -E 's/^/  /' || true
windowSetup "$out/ours.trace"
echo "window set-up, peer:"
windowSetup "$out/peer.trace"
echo

# Calls per function name, then per kind.
count() { sed -E 's/\(.*//' "$1" | sort | uniq -c | awk '{ print $2, $1 }'; }
kind() {
  awk '
    /^glBufferData\(/ && /, NULL,/          { k["buffer storage re-specified (orphaned)"]++ }
    /^glBufferData\(/ && !/, NULL,/         { k["buffer storage re-specified with data"]++ }
    /^glBufferSubData\(/                    { k["buffer ranges uploaded"]++ }
    /^glMap|^glUnmap|^glFlushMapped/        { k["buffer maps and unmaps"]++ }
    /^memcpy\(/                             { k["bytes written to mapped buffers"] += $NF }
    /^glBind|^glUseProgram|^glActiveTexture/ { k["binds (buffers, arrays, textures, programs)"]++ }
    /^glEnable|^glDisable|^glDepthMask|^glColorMask|^glBlend|^glStencil|^glCullFace|^glScissor|^glViewport/ {
      k["capabilities, masks, blending, viewport"]++ }
    /^glVertexAttrib|^glEnableVertexAttrib|^glDisableVertexAttrib/ { k["vertex attribute set-up"]++ }
    /^glGet|^glIs/                          { k["state queries"]++ }
    /^glUniform/                            { k["uniform uploads"]++ }
    /^glClear\(/                            { k["clears"]++ }
    /^glClear[A-Z]/                         { k["clear values"]++ }
    /^glDraw/                               { k["draws"]++ }
    /^glFenceSync|^glClientWaitSync|^glDeleteSync|^glWaitSync/ { k["fences"]++ }
    { k["all calls"]++ }
    END { for (name in k) print name "|" k[name] }' "$1"
}

# The byte count of a recorded write to mapped memory is its last argument:
# "memcpy(0x..., blob(96000), 96000) // fake".
sed -E 's/^memcpy\(.*, ([0-9]+)\) \/\/ fake/memcpy( \1/' "$out/ours.frame.txt" >"$out/ours.kinds.txt"
sed -E 's/^memcpy\(.*, ([0-9]+)\) \/\/ fake/memcpy( \1/' "$out/peer.frame.txt" >"$out/peer.kinds.txt"

printf '%-50s %10s %10s\n' "per frame, $quads quads" "ours" "peer"
join -t '|' -a 1 -a 2 -e 0 -o 0,1.2,2.2 <(kind "$out/ours.kinds.txt" | sort) <(kind "$out/peer.kinds.txt" | sort) |
  awk -F '|' '{ printf "%-50s %10s %10s\n", $1, $2, $3 }'
echo
printf '%-50s %10s %10s\n' "calls by name" "ours" "peer"
join -a 1 -a 2 -e 0 -o 0,1.2,2.2 <(count "$out/ours.frame.txt" | sort) <(count "$out/peer.frame.txt" | sort) |
  awk '{ printf "%-50s %10s %10s\n", $1, $2, $3 }'
echo
echo "frames' calls: $out/ours.frame.txt $out/peer.frame.txt"
