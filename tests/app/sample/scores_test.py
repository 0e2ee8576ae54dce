#!/usr/bin/env python3
"""A game written from the README and the script reference alone runs in the player.

usage: scores_test.py PLAYER PROJECT CLOSE_WINDOW [KEEP_MODULES_LIBRARY]

The project (tests/app/sample/scores) reads its runs from res/scores.json with
require("cjson"), prints each with "%d" (cjson's numbers are floats) and shows
them as coloured cards in a ccui.ListView given the direction HORIZONTAL and
the background colour type SOLID by number. The test checks what it prints
(the decoded runs as integers, the direction and colour type read back, the
cards' corners once laid out: side by side in a row, one card and a margin
apart) and what it shows on a screenshot (each card's colour at its corner,
the list's yellow in the margins between the cards and after the last one),
then closes the window: the player ends with status 0.
"""

import sys
import tempfile

from play_test import HEIGHT, Player, close, fail, near, pixel, screenshot, wait_until, window_of

RUNS = (("Ann", 120, (200, 60, 60)), ("Bo", 95, (60, 160, 70)), ("Cy", 80, (70, 90, 200)))
CARD_WIDTH, CARD_HEIGHT, MARGIN = 200, 160, 20  # the game's cards, design points
LIST_COLOUR = (240, 200, 40)


def window_pixel(shot, x, y):
    """The pixel at a point in design coordinates (origin at the bottom left; one point per pixel)."""
    return pixel(shot, x, HEIGHT - y)


def main(player_path, project, close_window, keep_modules=None):
    with tempfile.TemporaryDirectory(prefix="stage2d-scores-") as folder:
        player = Player(player_path, project, folder, keep_modules)
        for name, points, _ in RUNS:
            player.expect(rf"\[LUA-print\] \[scores\] {name} {points}$", f"{name}'s run decoded and printed")
        player.expect(r"\[LUA-print\] \[scores\] direction 2 background 1$", "the direction and colour type read back")
        corners = []
        for index in range(1, len(RUNS) + 1):
            found = player.expect(rf"\[scores\] card {index} at (-?\d+) (-?\d+)$", f"card {index} laid out")
            corners.append((int(found.group(1)), int(found.group(2))))
        player.expect(r"\[scores\] shown", "the board shown")
        if len({y for _, y in corners}) != 1:
            fail(f"the cards are not in a row: {corners}")
        steps = [b[0] - a[0] for a, b in zip(corners, corners[1:])]
        if steps != [CARD_WIDTH + MARGIN] * (len(RUNS) - 1):
            fail(f"the cards are not one card and a margin apart: {corners}")

        window = window_of(player.process.pid)
        y = corners[0][1] + CARD_HEIGHT // 2

        def painted(shot):
            cards = all(near(window_pixel(shot, x + 10, cy + 10), colour, 16)
                        for (x, cy), (_, _, colour) in zip(corners, RUNS))
            gaps = [(x + CARD_WIDTH + MARGIN // 2, y) for x, _ in corners]
            return cards and all(near(window_pixel(shot, gx, gy), LIST_COLOUR, 16) for gx, gy in gaps)

        shot = wait_until("the cards on the list's colour", lambda: (lambda s: s if painted(s) else None)(screenshot(window)), 10)
        # Above the cards' row, inside the list, the list's own colour too.
        if not near(window_pixel(shot, corners[0][0] + 10, corners[0][1] + CARD_HEIGHT + 10), LIST_COLOUR, 16):
            fail("the list's background colour does not show above the cards")
        close(player, window, close_window)
    print("the game written from the README and the reference runs as written", flush=True)


if __name__ == "__main__":
    if len(sys.argv) not in (4, 5):
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        sys.exit(2)
    main(*sys.argv[1:])
