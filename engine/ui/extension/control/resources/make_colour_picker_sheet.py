#!/usr/bin/env python3
"""Draws the colour picker's sprite sheet: extensions/CCControlColourPickerSpriteSheet.png and its
property list (format 2), beside this script.

usage: python3 make_colour_picker_sheet.py

Frames, all drawn from the numbers below (no image library: the PNG is written by hand):
  menuColourPanelBackground.png  the panel, PANEL_W x PANEL_H, rounded and dark
  huePickerBackground.png        the hue ring, RING x RING; the hue at a point is its angle from the
                                 ring's centre plus 180 degrees (red on the left), as the picker reads it
  colourPickerBackground.png     a white disc, DISC x DISC, tinted with the hue at run time
  colourPickerOverlay.png        white fading in from left to right over the disc (less saturation)
  colourPickerShadow.png         black fading in from top to bottom over the disc (less brightness)
  colourPicker.png               the slider marker, MARKER x MARKER, a light ring with a dark rim
The picker places the ring 8 points and the disc 28 points inside the panel's bottom-left corner
and takes ring touches 59 to 80 points from (-10, 0) of the panel's centre: the sizes fit that.
Running the script again gives the same bytes.
"""

import math
import os
import struct
import zlib

PANEL_W, PANEL_H = 196, 176
RING = 160
RING_INNER, RING_OUTER = 58.0, 79.5
DISC = 120
DISC_RADIUS = 59.5
MARKER = 12
BOX_POS = 35  # the picking box's offset inside the disc, as the picker uses it

SHEET_W, SHEET_H = 512, 512
PLACES = {  # frame name -> (x, y) of its top-left corner in the sheet
    "menuColourPanelBackground.png": (0, 0),
    "huePickerBackground.png": (200, 0),
    "colourPickerBackground.png": (0, 180),
    "colourPickerOverlay.png": (124, 180),
    "colourPickerShadow.png": (248, 180),
    "colourPicker.png": (372, 180),
}
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "extensions")
NAME = "CCControlColourPickerSpriteSheet"


def coverage(distance, inner, outer):
    """How much of a pixel at `distance` from a centre lies between two radii (a one-pixel ramp)."""
    return max(0.0, min(1.0, outer - distance + 0.5, distance - inner + 0.5))


def hsv(h, s, v):
    h = (h % 360.0) / 60.0
    i = int(h)
    f = h - i
    p, q, t = v * (1 - s), v * (1 - s * f), v * (1 - s * (1 - f))
    return [(v, t, p), (q, v, p), (p, v, t), (p, q, v), (t, p, v), (v, p, q)][i % 6]


def byte(unit):
    return max(0, min(255, int(round(unit * 255))))


def panel(x, y):
    radius = 14.0
    cx = min(max(x + 0.5, radius), PANEL_W - radius)
    cy = min(max(y + 0.5, radius), PANEL_H - radius)
    inside = coverage(math.hypot(x + 0.5 - cx, y + 0.5 - cy), -1.0, radius - 0.5)
    border = coverage(math.hypot(x + 0.5 - cx, y + 0.5 - cy), radius - 2.5, radius - 0.5)
    grey = 0.22 + 0.3 * border
    return (grey, grey, grey + 0.02, inside)


def ring(x, y):
    dx, dy = x + 0.5 - RING / 2, RING / 2 - (y + 0.5)  # dy upward, as the engine's y
    r, g, b = hsv(math.degrees(math.atan2(dy, dx)) + 180.0, 1.0, 1.0)
    return (r, g, b, coverage(math.hypot(dx, dy), RING_INNER, RING_OUTER))


def disc_alpha(x, y):
    return coverage(math.hypot(x + 0.5 - DISC / 2, y + 0.5 - DISC / 2), -1.0, DISC_RADIUS)


def disc(x, y):
    return (1.0, 1.0, 1.0, disc_alpha(x, y))


def box_fraction(value):
    """Where a coordinate lies across the picking box, 0 to 1."""
    return max(0.0, min(1.0, (value - BOX_POS) / (DISC // 2)))


def overlay(x, y):
    return (1.0, 1.0, 1.0, disc_alpha(x, y) * box_fraction(x + 0.5))


def shadow(x, y):
    up = DISC - (y + 0.5)  # distance from the disc's bottom edge
    return (0.0, 0.0, 0.0, disc_alpha(x, y) * (1.0 - box_fraction(up)))


def marker(x, y):
    d = math.hypot(x + 0.5 - MARKER / 2, y + 0.5 - MARKER / 2)
    rim = coverage(d, 3.0, 5.5)
    light = coverage(d, 3.8, 4.7)
    grey = 0.15 + 0.85 * light
    return (grey, grey, grey, rim)


FRAMES = {
    "menuColourPanelBackground.png": (PANEL_W, PANEL_H, panel),
    "huePickerBackground.png": (RING, RING, ring),
    "colourPickerBackground.png": (DISC, DISC, disc),
    "colourPickerOverlay.png": (DISC, DISC, overlay),
    "colourPickerShadow.png": (DISC, DISC, shadow),
    "colourPicker.png": (MARKER, MARKER, marker),
}


def sheet_pixels():
    rows = [bytearray(SHEET_W * 4) for _ in range(SHEET_H)]
    for name, (width, height, draw) in FRAMES.items():
        left, top = PLACES[name]
        for y in range(height):
            row = rows[top + y]
            for x in range(width):
                r, g, b, a = draw(x, y)
                at = (left + x) * 4
                row[at:at + 4] = bytes((byte(r), byte(g), byte(b), byte(a)))
    return rows


def png(rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + bytes(row) for row in rows)
    header = struct.pack(">IIBBBBB", SHEET_W, SHEET_H, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) +
            chunk(b"IEND", b""))


def plist():
    entries = []
    for name, (width, height, _) in FRAMES.items():
        left, top = PLACES[name]
        entries.append(f"""        <key>{name}</key>
        <dict>
            <key>frame</key>
            <string>{{{{{left},{top}}},{{{width},{height}}}}}</string>
            <key>offset</key>
            <string>{{0,0}}</string>
            <key>rotated</key>
            <false/>
            <key>sourceColorRect</key>
            <string>{{{{0,0}},{{{width},{height}}}}}</string>
            <key>sourceSize</key>
            <string>{{{width},{height}}}</string>
        </dict>""")
    frames = "\n".join(entries)
    return f"""<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
    <key>frames</key>
    <dict>
{frames}
    </dict>
    <key>metadata</key>
    <dict>
        <key>format</key>
        <integer>2</integer>
        <key>size</key>
        <string>{{{SHEET_W},{SHEET_H}}}</string>
        <key>textureFileName</key>
        <string>{NAME}.png</string>
    </dict>
</dict>
</plist>
"""


def main():
    os.makedirs(OUT, exist_ok=True)
    with open(os.path.join(OUT, NAME + ".png"), "wb") as f:
        f.write(png(sheet_pixels()))
    with open(os.path.join(OUT, NAME + ".plist"), "w", encoding="utf-8") as f:
        f.write(plist())


if __name__ == "__main__":
    main()
