#!/usr/bin/env python3
"""Ends a game of the sample project in the real player on the test display.

usage: end_test.py PLAYER PROJECT CLOSE_WINDOW [KEEP_MODULES_LIBRARY]

Runs a copy of the project whose main script, after the game's own start,
adds a touch handler that raises an error on the first touch and has the game
replay a move list (the game's own replay) up to a position where Red mates
in one. With real X input (xdotool): the move list shows the newest of its 24
rows, the mouse wheel over it scrolls it (and elsewhere does not); the first
click's error shows in the log with its traceback and the click still
selects; the mate plays its sound, bursts particles and shades the board with
the result and why the game ended (the status says both) while the panel
shows the rating the win gave; undo (the panel's
button) takes the mate back with the rating it gave, clears the ending and
its row; the mate again gives the same rating (a result counts once), then
the result layer's own new-game item gives back the opening position with
nothing over the board and an empty list;
while the computer thinks (its answer held back by the test), new game, undo
and the title wait for its reply and the status says why; closing the window
ends the player with status 0.
"""

import os
import re
import shutil
import sys
import tempfile

import subprocess

from play_test import (BOARD_CENTRE, HEIGHT, MOVE_LIST, NEW_GAME, START, TITLE, UNDO, Player, click, click_design, close, fail,
                       occupied, pixel, region, screenshot, square, wait_until, window_of)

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
-- While the hold file exists the computer's answer is not taken: it keeps
-- thinking for as long as the test needs.
local Ai = require("xiangqi.ai")
local poll = Ai.poll
function Ai:poll()
    local hold = io.open(%s, "r")
    if hold then
        hold:close()
        return nil
    end
    return poll(self)
end
App.replay({ %s })
"""


def lua_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def shaded(shot, reference):
    """Whether the board's centre is clearly darker than on the reference shot."""
    return sum(pixel(shot, *BOARD_CENTRE_WINDOW)) < sum(pixel(reference, *BOARD_CENTRE_WINDOW)) - 150


BOARD_CENTRE_WINDOW = (BOARD_CENTRE[0] + 14, HEIGHT - BOARD_CENTRE[1] - 14)  # between points, on bare board


def wheel(window, x, y, button, times):
    """Turns the mouse wheel over a point in design points (button 4 up, 5 down)."""
    subprocess.run(["xdotool", "windowraise", window, "mousemove", "--window", window, str(x), str(HEIGHT - y)] +
                   ["click", str(button)] * times, check=True)


def written_rows(shot):
    """How many pixels of the move list show text (its rows are written in the pale ink)."""
    pixels = region(shot, *MOVE_LIST)
    return sum(1 for i in range(0, len(pixels), 3) if pixels[i] > 200 and pixels[i + 1] > 180)


LIST_CENTRE = (MOVE_LIST[0] + MOVE_LIST[2] // 2, MOVE_LIST[1] + MOVE_LIST[3] // 2)


def mate(player, window):
    """Red mates; returns the rating the win gave, which the panel shows with the result."""
    click(window, "e3")
    player.expect(r"\[xiangqi\] select e3", "the horse's selection")
    click(window, "f1")
    player.expect(r"\[xiangqi\] move e3f1 status 4 by red", "the mate")
    mark = player.read
    rating = player.expect(r"\[xiangqi\] game over result 1 rating (\d+)", "the end of the game").group(1)
    player.expect(rf"\[xiangqi\] panel rating {rating}$", "the panel showing the new rating")
    player.expect(r"\[xiangqi\] result layer 你赢了 将死$", "the result layer with why the game ended")
    player.expect_since(mark, r"\[xiangqi\] panel status 将死，你赢了$", "the status saying why the game ended")
    player.expect_since(mark, r"\[xiangqi\] sound check e3f1 playing", "the mate's sound")
    player.expect_since(mark, r"\[xiangqi\] burst particles [1-9]\d*", "the particle burst")
    return int(rating)


def main(player_path, project, close_window, keep_modules=None):
    with tempfile.TemporaryDirectory(prefix="stage2d-sample-end-") as folder:
        copy = os.path.join(folder, "project")
        hold = os.path.join(folder, "hold")
        shutil.copytree(project, copy)
        with open(os.path.join(copy, "src", "main.lua"), "a", encoding="utf-8") as main_script:
            main_script.write(FIXTURE % (lua_string(hold), ", ".join(f'"{move}"' for move in PREPARED)))

        player = Player(player_path, copy, folder, keep_modules)
        player.expect(r"\[xiangqi\] ready", "the game's start")
        player.expect(r"\[xiangqi\] list rows 24 first 15", "the list at its newest rows")
        player.expect(rf"\[xiangqi\] replayed {len(PREPARED)} moves pieces (\d+)", "the replay")
        window = window_of(player.process.pid)
        player.expect(r"\[xiangqi\] board shown", "the board")
        # The first frame the player draws at all (its shaders, the glyphs of
        # every text): slow on a loaded machine.
        before = wait_until("the prepared position on screen",
                            lambda: (lambda s: s if square("e3") in occupied(s) else None)(screenshot(window)))

        # The wheel: up twice over the list shows earlier rows, over the board
        # it does nothing, down once over the list comes back a notch.
        wheel(window, *LIST_CENTRE, 4, 2)
        player.expect(r"\[xiangqi\] list scrolled first 13 of 24", "the first notch")
        player.expect(r"\[xiangqi\] list scrolled first 11 of 24", "the second notch")
        wait_until("the scrolled list on screen",
                   lambda: region(screenshot(window), *MOVE_LIST) != region(before, *MOVE_LIST), 10)
        wheel(window, *BOARD_CENTRE, 4, 1)
        wheel(window, *LIST_CENTRE, 5, 1)
        back = player.expect(r"\[xiangqi\] list scrolled first (\d+) of 24", "the notch back")
        if back.group(1) != "13":
            fail(f"the wheel over the board scrolled the list (first row {back.group(1)} after the notch back)")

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

        won = mate(player, window)
        wait_until("the result over the board", lambda: shaded(screenshot(window), before), 10)

        # Undo takes back the mate alone (the computer never answered it), and
        # the rating the mate gave with it.
        click_design(window, *UNDO)
        back = int(player.expect(r"\[xiangqi\] rating back to (\d+)", "the rating taken back").group(1))
        if back >= won:
            fail(f"the undo left the rating at {back} after the win made it {won}")
        player.expect(rf"\[xiangqi\] panel rating {back}$", "the panel showing the old rating")
        player.expect(rf"\[xiangqi\] list rows {len(PREPARED)} first 15", "the mate's row gone")
        player.expect(rf"\[xiangqi\] undo to {len(PREPARED)} moves", "the undo")
        wait_until("the board without the result",
                   lambda: (lambda s: not shaded(s, before) and square("e3") in occupied(s))(screenshot(window)), 10)

        # The same win again counts once: the same rating as the first time.
        again = mate(player, window)
        if again != won:
            fail(f"the win counted twice: rating {won} after the first mate, {again} after the same mate again")
        if written_rows(screenshot(window)) == 0:
            fail("no rows in the move list")
        click_design(window, BOARD_CENTRE[0], AGAIN_Y)
        player.expect(r"\[xiangqi\] list rows 0 first 1", "the list emptied")
        player.expect(r"\[xiangqi\] new game pieces 32", "the new game")
        wait_until("the opening position with nothing over it and an empty list",
                   lambda: (lambda s: occupied(s) == START and not shaded(s, before) and written_rows(s) == 0)(
                       screenshot(window)), 10)

        # While the computer thinks (held here), new game, undo and the title
        # wait for its reply and the status says why; then its reply comes and
        # new game acts.
        open(hold, "w").close()
        click(window, "h2")
        player.expect(r"\[xiangqi\] select h2", "the cannon's selection")
        click(window, "e2")
        player.expect(r"\[xiangqi\] move h2e2 status 1 by red", "a move to think about")
        player.expect(r"\[xiangqi\] search level \d+", "the search")
        for button, action, status in ((NEW_GAME, "newGame", "电脑思考中，应着后再开新局"),
                                       (UNDO, "undo", "电脑思考中，应着后再悔棋"),
                                       (TITLE, "title", "电脑思考中，应着后再回标题")):
            click_design(window, *button)
            player.expect(rf"\[xiangqi\] {action} refused: the computer is thinking", f"{action} refused")
            player.expect(rf"\[xiangqi\] panel status {status}$", f"why {action} waits")
        waited = player.read
        os.remove(hold)
        player.expect(r"\[xiangqi\] computer [a-i]\d[a-i]\d status \d+", "the reply")
        if any(re.search(r"\[xiangqi\] (new game|undo to|title shown)", line) for line in player.lines()[waited:]):
            fail("a button acted while the computer was thinking")
        click_design(window, *NEW_GAME)
        player.expect(r"\[xiangqi\] new game pieces 32", "the new game after the reply")

        close(player, window, close_window)
        print("sample game ended, undone, ended again and restarted end to end", flush=True)


if __name__ == "__main__":
    if len(sys.argv) not in (4, 5):
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        sys.exit(2)
    main(*sys.argv[1:])
