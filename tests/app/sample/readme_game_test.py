#!/usr/bin/env python3
"""The small games the README shows run as the README says, in the real player.

usage: readme_game_test.py PLAYER README CLOSE_WINDOW [KEEP_MODULES_LIBRARY]

Takes the README's examples (the config.json of its project table and the
first Lua block after "The first game", then after "A second game") into a
fresh project each and drives the player with real X input.

The first, with a probe that logs the ball's position whenever it changes:
the right arrow held moves the ball right, the up arrow moves it up, the
reset item puts it back in the middle; print writes nothing and closing the
window ends the player with status 0.

The second, written from the README and the script reference alone (a
keyboard listener, a sequence whose last step is a call-function action, a
widget's touch listener): Return reaches the listener as 164 and starts a
trip, whose call-function step runs once the move there has ended (the ball
is at the far end, 520); a click on the text button reaches its listener as
the kinds 0 (began) and 2 (ended) and starts another.
"""

import json
import os
import re
import subprocess
import sys
import tempfile

from play_test import HEIGHT, Player, close, fail, window_of

PROBE = """
-- Added by the test.
print("a print that the player drops")
local probe = cc.Node:create()
scene:addChild(probe)
local last = ""
probe:scheduleUpdateWithPriorityLua(function()
    local x, y = ball:getPosition()
    local now = string.format("%d %d", math.floor(x + 0.5), math.floor(y + 0.5))
    if now ~= last then release_print("[ball] at " .. now) end
    last = now
end, 1)
release_print("[ball] ready")
"""


SECOND_PROBE = """
-- Added by the test.
release_print("[ball] ready")
"""


def example(readme, heading="The first game"):
    with open(readme, encoding="utf-8") as file:
        text = file.read()
    config = re.search(r"`config\.json` \| `(\{.*?\})`", text)
    start = text.find(heading)
    code = re.search(r"```lua\n(.*?)```", text[start:], re.S) if start >= 0 else None
    if not config or not code:
        fail(f"the README has no example project (config.json row and the Lua after \"{heading}\")")
    return json.loads(config.group(1)), code.group(1)


def make_project(folder, config, code):
    project = os.path.join(folder, "project")
    os.makedirs(os.path.join(project, "src"))
    os.makedirs(os.path.join(project, "res"))
    with open(os.path.join(project, "config.json"), "w") as file:
        json.dump(config, file)
    with open(os.path.join(project, "src", "main.lua"), "w", encoding="utf-8") as file:
        file.write(code)
    return project


def second_game(player_path, readme, close_window, keep_modules):
    config, code = example(readme, "A second game")
    with tempfile.TemporaryDirectory(prefix="stage2d-readme-game-") as folder:
        project = make_project(folder, config, code + SECOND_PROBE)
        height = config["init_cfg"]["height"]
        player = Player(player_path, project, folder, keep_modules)
        player.expect(r"\[ball\] ready", "the second game's start")
        window = window_of(player.process.pid)

        key(window, "Return", "keydown")
        key(window, "Return", "keyup")
        player.expect(r"\[LUA-print\] key 164$", "Return as key code 164")
        player.expect(r"\[LUA-print\] trip 1 at 520$", "the call-function step after the move there")

        # The text button at (320, 60) in design points.
        subprocess.run(["xdotool", "windowraise", window, "mousemove", "--window", window, "320",
                        str(height - 60), "click", "1"], check=True)
        player.expect(r"\[LUA-print\] button touch 0$", "the button's touch began (kind 0)")
        player.expect(r"\[LUA-print\] button touch 2$", "the button's touch ended (kind 2)")
        player.expect(r"\[LUA-print\] trip 2 at 520$", "the second trip's call-function step")
        close(player, window, close_window)


def key(window, name, action):
    subprocess.run(["xdotool", "windowfocus", "--sync", window, action, name], check=True)


def main(player_path, readme, close_window, keep_modules=None):
    config, code = example(readme)
    with tempfile.TemporaryDirectory(prefix="stage2d-readme-game-") as folder:
        project = make_project(folder, config, code + PROBE)
        width, height = config["init_cfg"]["width"], config["init_cfg"]["height"]

        player = Player(player_path, project, folder, keep_modules)
        player.expect(r"\[ball\] ready", "the game's start")
        player.expect(r"\[ball\] at 320 240$", "the ball in the middle")
        window = window_of(player.process.pid)
        geometry = subprocess.run(["xdotool", "getwindowgeometry", window], capture_output=True, text=True).stdout
        if f"{width}x{height}" not in geometry:
            fail(f"the window is not {width} x {height}: {geometry.strip()}")

        key(window, "Right", "keydown")
        moved = player.expect(r"\[ball\] at (\d+) 240$", "the ball moving right")
        key(window, "Right", "keyup")
        if int(moved.group(1)) <= 320:
            fail(f"the right arrow moved the ball to {moved.group(1)}")
        key(window, "Up", "keydown")
        up = player.expect(r"\[ball\] at \d+ (?!240$)(\d+)$", "the ball moving up or down")
        key(window, "Up", "keyup")
        if int(up.group(1)) <= 240:
            fail(f"the up arrow moved the ball to height {up.group(1)}")

        # The reset item at (580, 40) in design points, the window's bottom right.
        subprocess.run(["xdotool", "windowraise", window, "mousemove", "--window", window, "580",
                        str(height - 40), "click", "1"], check=True)
        player.expect(r"\[ball\] at 320 240$", "the ball back in the middle")

        lines = close(player, window, close_window)
        if any("a print that the player drops" in line for line in lines):
            fail("print wrote to the player's output")
    second_game(player_path, readme, close_window, keep_modules)
    print("the README's games run as written", flush=True)


if __name__ == "__main__":
    if len(sys.argv) not in (4, 5):
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        sys.exit(2)
    main(*sys.argv[1:])
