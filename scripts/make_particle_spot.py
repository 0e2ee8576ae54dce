#!/usr/bin/env python3
"""Draws the particle presets' built-in texture: a 32 x 32 RGBA PNG, every
pixel white, alpha a soft round spot, 255 at pixel (15, 15) (from the top-left
corner) falling to 0 at a distance of 15 pixels, so the border and the corners
are transparent. The PNG carries a gamma chunk (0.45) and a "Software" text.

    python3 scripts/make_particle_spot.py OUTPUT.png

Plain Python (zlib): the same bytes on every run. The repository keeps the
result (engine/effects/particles/resources); run this only to draw it again.
"""

import math
import struct
import sys
import zlib

SIZE = 32
CENTRE = 15
# Alpha by whole distance from the centre, 0 .. 15; between two distances the
# value is interpolated, beyond 15 it is 0.
PROFILE = [255, 244, 230, 213, 194, 175, 155, 136, 119, 100, 80, 61, 42, 25, 11, 0]


def alpha(x: int, y: int) -> int:
    distance = math.hypot(x - CENTRE, y - CENTRE)
    if distance >= len(PROFILE) - 1:
        return 0
    low = int(distance)
    fraction = distance - low
    return round(PROFILE[low] + (PROFILE[low + 1] - PROFILE[low]) * fraction)


def chunk(kind: bytes, data: bytes) -> bytes:
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def main() -> None:
    rows = bytearray()
    for y in range(SIZE):
        rows.append(0)  # no filter
        for x in range(SIZE):
            rows += bytes((255, 255, 255, alpha(x, y)))
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0))
    png += chunk(b"gAMA", struct.pack(">I", 45000))
    png += chunk(b"tEXt", b"Software\x00stage2d make_particle_spot.py")
    png += chunk(b"IDAT", zlib.compress(bytes(rows), 9))
    png += chunk(b"IEND", b"")
    with open(sys.argv[1], "wb") as f:
        f.write(png)


if __name__ == "__main__":
    main()
