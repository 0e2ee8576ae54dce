#!/usr/bin/env python3
"""The sample project's title scene and its transitions, in the real player.

usage: scenes_test.py PLAYER PROJECT CLOSE_WINDOW [KEEP_MODULES_LIBRARY]

Runs a copy of the project whose main script holds every scene transition
the game starts: the scheduler's time scale goes to 0 as the transition is
handed to the director, and the transition moves on only when the test asks,
by the exact share of its duration the test names (the action manager is
advanced by that time). The event dispatcher is off during a transition, so
the test asks through a file the script looks for each frame; the script
answers in the log one frame later, after the frame showing that share.

With real X input (xdotool) and screenshots: the title's level button steps
the level and its sound button turns the sound off and on, each changing its
caption; the new-game button starts the fade to the board, which at a quarter
shows the title darkened, at three quarters the board darkened, and at its
end the board with the 32 pieces; the panel's title button slides the title
in from the left, half of each scene showing half way; closing the window
ends the player with status 0; and a new start shows the title with the level
and the sound as they were left.
"""

import os
import shutil
import sys
import tempfile

from play_test import (BOARD_CENTRE, HEIGHT, START, TITLE, TITLE_NEW_GAME, Player, click_design, close, fail,
                       occupied, pixel, region, screenshot, wait_until, window_of)

TITLE_LEVEL, TITLE_SOUND = (480, 236), (480, 172)  # the title's other buttons, design points
CAPTION = (-50, -14, 100, 28)  # a button's caption area around its centre: x, y, width, height

FIXTURE = """
-- Added by the end-to-end test: holds each scene transition at its start and
-- moves it on by the share of its duration written in the signal file.
local SIGNAL = %s
local director = cc.Director:getInstance()
local scheduler = director:getScheduler()
local held, announce = nil, nil
local replace = cc.Director.replaceScene
cc.Director.replaceScene = function(self, scene)
    local kind = tolua.type(scene)
    if kind:find("^cc%%.Transition") then
        scheduler:setTimeScale(0)
        held = { scene = scene, duration = scene:getDuration(), at = 0 }
        release_print(string.format("[test] %%s held at 0.00", kind))
    end
    return replace(self, scene)
end
scheduler:scheduleScriptFunc(function()
    if announce then
        release_print(string.format("[test] transition at %%.2f", announce))
        announce = nil
    end
    -- The timers run before the frame's scene switch: until the transition
    -- runs, its animation has not started and a step would move nothing.
    if not held or director:getRunningScene() ~= held.scene then return end
    local file = io.open(SIGNAL)
    if not file then return end
    local share = tonumber(file:read("a"))
    file:close()
    os.remove(SIGNAL)
    director:getActionManager():update((share - held.at) * held.duration)
    held.at = share
    if share >= 1 then
        held = nil
        scheduler:setTimeScale(1)
    end
    announce = share
end, 0, false)
"""


def design_pixel(shot, x, y):
    return pixel(shot, x, HEIGHT - y)


def caption(shot, centre):
    return region(shot, centre[0] + CAPTION[0], centre[1] + CAPTION[1], CAPTION[2], CAPTION[3])


def brightness(colour):
    return sum(colour)


def wooden(colour):
    return colour[0] > 180 and 140 < colour[1] < 225 and colour[2] < 170


def main(player_path, project, close_window, keep_modules=None):
    with tempfile.TemporaryDirectory(prefix="stage2d-sample-scenes-") as folder:
        copy = os.path.join(folder, "project")
        shutil.copytree(project, copy)
        signal = os.path.join(folder, "transition-step")
        with open(os.path.join(copy, "src", "main.lua"), "a", encoding="utf-8") as main_script:
            main_script.write(FIXTURE % ('"' + signal.replace("\\", "\\\\") + '"'))

        def step(share):
            with open(signal + ".new", "w") as file:
                file.write(str(share))
            os.replace(signal + ".new", signal)
            player.expect(rf"\[test\] transition at {share:.2f}", f"the transition at {share}")
            return screenshot(window)

        player = Player(player_path, copy, folder, keep_modules)
        player.expect(r"\[xiangqi\] title shown", "the title")
        window = window_of(player.process.pid)
        title = wait_until("the title on screen",
                           lambda: (lambda s: s if brightness(design_pixel(s, *TITLE_NEW_GAME)) > 150 else None)(
                               screenshot(window)), 10)

        # The title's level and sound buttons: each click changes the setting and the caption.
        click_design(window, *TITLE_LEVEL)
        level = int(player.expect(r"\[xiangqi\] level (\d+)$", "the next level").group(1))
        if level != 2:  # a new player's rating gives level 1
            fail(f"the level button gave level {level}")
        wait_until("the level's caption", lambda: caption(screenshot(window), TITLE_LEVEL) != caption(title, TITLE_LEVEL),
                   10)
        click_design(window, *TITLE_SOUND)
        player.expect(r"\[xiangqi\] sound off", "the sound off")
        wait_until("the sound's caption", lambda: caption(screenshot(window), TITLE_SOUND) != caption(title, TITLE_SOUND),
                   10)
        click_design(window, *TITLE_SOUND)
        player.expect(r"\[xiangqi\] sound on", "the sound on again")
        before = wait_until("the sound's first caption",
                            lambda: (lambda s: s if caption(s, TITLE_SOUND) == caption(title, TITLE_SOUND) else None)(
                                screenshot(window)), 10)

        # Title -> board through a fade: darker title, darker board, board.
        click_design(window, *TITLE_NEW_GAME)
        player.expect(r"\[test\] cc\.TransitionFade held at 0\.00", "the fade held")
        player.expect(r"\[xiangqi\] new game pieces 32 level 2", "the new game at the chosen level")
        button = brightness(design_pixel(before, *TITLE_NEW_GAME))
        quarter = step(0.25)
        if not 0.3 * button < brightness(design_pixel(quarter, *TITLE_NEW_GAME)) < 0.7 * button:
            fail(f"a quarter into the fade the title's button is {design_pixel(quarter, *TITLE_NEW_GAME)}, "
                 f"before {design_pixel(before, *TITLE_NEW_GAME)}")
        if occupied(quarter):
            fail("the board shows a quarter into the fade")
        three_quarters = step(0.75)
        darkened = design_pixel(three_quarters, *BOARD_CENTRE)
        step(1.0)
        player.expect(r"\[xiangqi\] board shown", "the board's scene running")
        after = wait_until("the board with the 32 pieces",
                           lambda: (lambda s: s if occupied(s) == START else None)(screenshot(window)), 10)
        board = design_pixel(after, *BOARD_CENTRE)
        if not wooden(board) or not 0.3 * brightness(board) < brightness(darkened) < 0.7 * brightness(board):
            fail(f"three quarters into the fade the board is {darkened}, after it {board}")
        if len({before, quarter, three_quarters, after}) != 4:
            fail("two of the fade's screenshots are the same")

        # Board -> title by a slide from the left (eased: it has gone more than
        # half the way half the time through): the board has moved right over
        # where the panel was, and the title came in at the left.
        right, left = (800, 270), (240, 320)  # bare board there once moved; the title's new-game button
        panel = design_pixel(after, *right)
        click_design(window, *TITLE)
        player.expect(r"\[test\] cc\.TransitionSlideInL held at 0\.00", "the slide held")
        half = step(0.5)
        if wooden(panel) or not wooden(design_pixel(half, *right)) or wooden(design_pixel(half, *left)):
            fail(f"half way through the slide: {design_pixel(half, *right)} at the right (the panel's "
                 f"{panel} before), {design_pixel(half, *left)} at the left")
        step(1.0)
        player.expect(r"\[xiangqi\] title shown", "the title's scene running")
        wait_until("the title again",
                   lambda: design_pixel(screenshot(window), *TITLE_NEW_GAME) == design_pixel(before, *TITLE_NEW_GAME),
                   10)

        # The sound off, then a new start on the same preferences: the title
        # comes back with the level and the sound as they were left.
        click_design(window, *TITLE_SOUND)
        player.expect(r"\[xiangqi\] sound off", "the sound off for the next start")
        left = wait_until("the sound's caption off",
                          lambda: (lambda s: s if caption(s, TITLE_SOUND) != caption(before, TITLE_SOUND) else None)(
                              screenshot(window)), 10)
        close(player, window, close_window)

        player = Player(player_path, copy, folder, keep_modules)
        player.expect(r"\[xiangqi\] sound off", "the sound still off at the start")
        player.expect(r"\[xiangqi\] title shown", "the title after the new start")
        window = window_of(player.process.pid)
        wait_until("the level and the sound as they were left",
                   lambda: (lambda s: caption(s, TITLE_LEVEL) == caption(left, TITLE_LEVEL) and
                            caption(s, TITLE_SOUND) == caption(left, TITLE_SOUND))(screenshot(window)), 10)
        close(player, window, close_window)
        print("title, fade to the board, slide back to the title and its settings kept end to end", flush=True)


if __name__ == "__main__":
    if len(sys.argv) not in (4, 5):
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        sys.exit(2)
    main(*sys.argv[1:])
