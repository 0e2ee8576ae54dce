#!/usr/bin/env python3
"""Draws the director's statistics glyphs: one row of 12 x 32 cells on a
999 x 54 RGBA image, the first cell for '.', each next cell for the next
character code, white glyphs on transparency in DejaVu Sans Mono.

    python3 scripts/make_statistics_glyphs.py OUTPUT.png

Needs ImageMagick's convert (installed by scripts/install-deps.sh). The
repository keeps the result (engine/renderer/core/resources); run this only to
draw it again.
"""

import subprocess
import sys

WIDTH, HEIGHT = 999, 54
CELL_WIDTH, CELL_HEIGHT = 12, 32
FIRST, CELLS = ord("."), 83
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"


def main() -> None:
    output = sys.argv[1]
    command = ["convert", "-size", f"{WIDTH}x{HEIGHT}", "xc:none", "-font", FONT, "-pointsize", "19",
               "-fill", "white", "-gravity", "NorthWest"]
    for cell in range(CELLS):
        code = FIRST + cell
        if code > ord("~"):
            break  # no glyph beyond the printable range
        text = chr(code)
        # convert reads '%' and a leading '@' or '\' as escapes in annotations.
        text = {"%": "%%", "\\": "\\\\", "@": "\\@"}.get(text, text)
        command += ["-annotate", f"+{cell * CELL_WIDTH}+{(CELL_HEIGHT - 22) // 2}", text]
    # PNG32: 8-bit RGBA whatever the colours drawn; no time stamps, so the file
    # is the same on every run.
    command += ["-define", "png:exclude-chunks=date,time", "-strip", f"PNG32:{output}"]
    subprocess.run(command, check=True)


if __name__ == "__main__":
    main()
