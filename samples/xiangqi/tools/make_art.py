#!/usr/bin/env python3
"""Draws the sample game's pictures with ImageMagick's `convert` into ../res.

usage: python3 tools/make_art.py

Everything is drawn from the numbers below: the table under everything, the board grid (9 x 10
intersections CELL points apart, MARGIN around it, the river and the two
palaces), the two piece discs, the selection ring, the
panel's buttons (normal and pressed) and the level slider's bar, progress and ball. The piece characters and the river's words are not in these pictures:
the game writes them at run time with the engine's labels.
"""

import os
import subprocess

CELL = 56
MARGIN = 40
COLUMNS, ROWS = 9, 10
WIDTH = MARGIN * 2 + CELL * (COLUMNS - 1)
HEIGHT = MARGIN * 2 + CELL * (ROWS - 1)
PIECE = 52
RING = 60
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "res")


def convert(*arguments):
    # The last argument is the output: 8-bit RGBA, as every texture the game loads.
    *drawing, output = arguments
    # No time stamps in the files: running the script again gives the same bytes.
    subprocess.run(["convert", *drawing, "-depth", "8", "-define", "png:exclude-chunks=date,time",
                    "PNG32:" + output], check=True)


def point(column, row):
    return MARGIN + CELL * column, MARGIN + CELL * row


def line(a, b):
    return f"line {a[0]},{a[1]} {b[0]},{b[1]}"


def board():
    draws = []
    for row in range(ROWS):
        draws.append(line(point(0, row), point(COLUMNS - 1, row)))
    for column in range(COLUMNS):
        if column in (0, COLUMNS - 1):
            draws.append(line(point(column, 0), point(column, ROWS - 1)))
        else:  # broken by the river
            draws.append(line(point(column, 0), point(column, 4)))
            draws.append(line(point(column, 5), point(column, ROWS - 1)))
    for top in (0, 7):  # the palaces
        draws.append(line(point(3, top), point(5, top + 2)))
        draws.append(line(point(5, top), point(3, top + 2)))
    left, top = point(0, 0)
    right, bottom = point(COLUMNS - 1, ROWS - 1)
    frame = f"rectangle {left - 8},{top - 8} {right + 8},{bottom + 8}"
    convert("-size", f"{WIDTH}x{HEIGHT}", "gradient:#f0cf8e-#dcb064",
            "-fill", "none", "-stroke", "#5a3a1a", "-strokewidth", "2", *sum((["-draw", d] for d in draws), []),
            "-strokewidth", "4", "-draw", frame,
            os.path.join(OUT, "board.png"))


def disc(name, ring_colour):
    c = PIECE // 2
    convert("-size", f"{PIECE}x{PIECE}", "xc:none",
            "-fill", "#f7ead0", "-stroke", ring_colour, "-strokewidth", "3",
            "-draw", f"circle {c},{c} {c},2",
            "-fill", "none", "-strokewidth", "1", "-draw", f"circle {c},{c} {c},7",
            os.path.join(OUT, name))


def ring(name, colour, width):
    c = RING // 2
    convert("-size", f"{RING}x{RING}", "xc:none", "-fill", "none", "-stroke", colour,
            "-strokewidth", str(width), "-draw", f"circle {c},{c} {c},{width}",
            os.path.join(OUT, name))


def table():
    convert("-size", "960x640", "gradient:#5b3a22-#2e1b0e", os.path.join(OUT, "table.png"))


def panel_button(name, fill):
    convert("-size", "140x44", "xc:none", "-fill", fill, "-stroke", "#5a2d0c", "-strokewidth", "2",
            "-draw", "roundrectangle 1,1 138,42 10,10", os.path.join(OUT, name))


def slider():
    convert("-size", "240x12", "xc:none", "-fill", "#3b2412", "-stroke", "#1e1209", "-strokewidth", "1",
            "-draw", "roundrectangle 0,0 239,11 5,5", os.path.join(OUT, "slider_bar.png"))
    convert("-size", "240x12", "xc:none", "-fill", "#d9a441", "-stroke", "#1e1209", "-strokewidth", "1",
            "-draw", "roundrectangle 0,0 239,11 5,5", os.path.join(OUT, "slider_progress.png"))
    convert("-size", "28x28", "xc:none", "-fill", "#f5deb3", "-stroke", "#5a2d0c", "-strokewidth", "2",
            "-draw", "circle 14,14 14,2", os.path.join(OUT, "slider_ball.png"))


def main():
    os.makedirs(OUT, exist_ok=True)
    table()
    board()
    disc("piece_red.png", "#b22222")
    disc("piece_black.png", "#202020")
    ring("select.png", "#1f9d55", 4)
    panel_button("panel_button.png", "#8b4513")
    panel_button("panel_button_pressed.png", "#b5651d")
    slider()


if __name__ == "__main__":
    main()
