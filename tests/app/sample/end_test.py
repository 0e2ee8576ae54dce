#!/usr/bin/env python3
"""Ends a game of the sample project in the real player on the test display.

usage: end_test.py PLAYER PROJECT CLOSE_WINDOW [KEEP_MODULES_LIBRARY]

Runs a copy of the project whose main script, after the game's own start,
adds a touch handler that raises an error on the first touch and has the game
replay a move list (the game's own replay) up to a position where Red mates
in one. With real X input (xdotool): the first click's error shows in the log
with its traceback and the click still selects; the mate plays its sound,
bursts particles and shades the board with the result; undo (the panel's
menu) takes the mate back and clears the ending; the mate again, then the
result layer's own new-game item gives back the opening position with
nothing over the board; closing the window ends the player with status 0.
"""

import os
import shutil
import sys
import tempfile

from play_test import (BOARD_CENTRE, HEIGHT, PANEL_X, START, UNDO_ITEM_Y, Player, click, click_design, close, fail,
                       occupied, pixel, screenshot, square, wait_until, window_of)

# From the opening position; Red mates with e3f1 next.
PREPARED = ("b0c2 b9a7 a0a1 h9i7 a1f1 b7b3 h2h6 g6g5 f1f7 h7h9 f7b7 i7g8 h6h1 h9h0 i0h0 b3e3 c2e3 i9h9 b2e2 h9h3 "
            "e2e6 a9a8 h1e1 h3h0").split()
AGAIN_Y = BOARD_CENTRE[1] - 60  # the result layer's new-game item

FIXTURE = """
-- Added by the end-to-end test.
local faulted = false
local faulty = cc.EventListenerTouchOneByOne:create()
faulty:registerScriptHandler(function()
    if faulted then return false end
    faulted = true
    error("a fault in a touch handler")
end, 40)
cc.Director:getInstance():getEventDispatcher():addEventListenerWithFixedPriority(faulty, -1)
App.replay({ %s })
"""


def shaded(shot, reference):
    """Whether the board's centre is clearly darker than on the reference shot."""
    return sum(pixel(shot, *BOARD_CENTRE_WINDOW)) < sum(pixel(reference, *BOARD_CENTRE_WINDOW)) - 150


BOARD_CENTRE_WINDOW = (BOARD_CENTRE[0] + 14, HEIGHT - BOARD_CENTRE[1] - 14)  # between points, on bare board


def mate(player, window):
    click(window, "e3")
    player.expect(r"\[xiangqi\] select e3", "the horse's selection")
    click(window, "f1")
    player.expect(r"\[xiangqi\] move e3f1 status 4 by red", "the mate")
    mark = player.read
    player.expect(r"\[xiangqi\] game over result 1 rating \d+", "the end of the game")
    player.expect(r"\[xiangqi\] result layer you win", "the result layer")
    player.expect_since(mark, r"\[xiangqi\] sound check e3f1 playing", "the mate's sound")
    player.expect_since(mark, r"\[xiangqi\] burst particles [1-9]\d*", "the particle burst")


def main(player_path, project, close_window, keep_modules=None):
    with tempfile.TemporaryDirectory(prefix="stage2d-sample-end-") as folder:
        copy = os.path.join(folder, "project")
        shutil.copytree(project, copy)
        with open(os.path.join(copy, "src", "main.lua"), "a", encoding="utf-8") as main_script:
            main_script.write(FIXTURE % ", ".join(f'"{move}"' for move in PREPARED))

        player = Player(player_path, copy, folder, keep_modules)
        player.expect(r"\[xiangqi\] ready", "the game's start")
        player.expect(rf"\[xiangqi\] replayed {len(PREPARED)} moves pieces (\d+)", "the replay")
        window = window_of(player.process.pid)
        before = wait_until("the prepared position on screen",
                            lambda: (lambda s: s if square("e3") in occupied(s) else None)(screenshot(window)), 10)

        # The first click raises in the test's handler: logged with its
        # traceback, and the game's own handler still takes the touch.
        click(window, "e3")
        player.expect(r"\[xiangqi\] error: .*a fault in a touch handler", "the handler's error")
        player.expect(r"stack traceback:", "the traceback")
        player.expect(r"^\s+\[C\]: in function 'error'", "the traceback's first frame")
        # The handler's frame (the script's name may be shortened).
        player.expect(r"^\s+\[string .*\]:\d+: in function <", "the handler's frame")
        player.expect(r"\[xiangqi\] select e3", "the selection despite the error")
        click(window, "e3")
        player.expect(r"\[xiangqi\] deselect e3", "the deselection")

        mate(player, window)
        wait_until("the result over the board", lambda: shaded(screenshot(window), before), 10)

        # Undo takes back the mate alone (the computer never answered it).
        click_design(window, PANEL_X, UNDO_ITEM_Y)
        player.expect(rf"\[xiangqi\] undo to {len(PREPARED)} moves", "the undo")
        wait_until("the board without the result",
                   lambda: (lambda s: not shaded(s, before) and square("e3") in occupied(s))(screenshot(window)), 10)

        mate(player, window)
        click_design(window, BOARD_CENTRE[0], AGAIN_Y)
        player.expect(r"\[xiangqi\] new game pieces 32", "the new game")
        wait_until("the opening position with nothing over it",
                   lambda: (lambda s: occupied(s) == START and not shaded(s, before))(screenshot(window)), 10)

        close(player, window, close_window)
        print("sample game ended, undone, ended again and restarted end to end", flush=True)


if __name__ == "__main__":
    if len(sys.argv) not in (4, 5):
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        sys.exit(2)
    main(*sys.argv[1:])
