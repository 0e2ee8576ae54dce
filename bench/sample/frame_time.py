#!/usr/bin/env python3
"""Frame times of the sample game while its move list scrolls and the end-of-game burst runs.

usage: xvfb-run -a -s "-screen 0 1280x1024x24" python3 bench/sample/frame_time.py PLAYER PROJECT [SECONDS]

Runs a copy of the project whose main script lets frames run back to back (an
animation interval of 1 ms, so a frame's delta time is what the frame took)
and has the game replay a game to its mate: 25 rows in the move list and the
particle burst over the board. For SECONDS (default 3) from the burst's first
particles, the mouse wheel turns over the list (real X input: up and down, a
notch every 20 ms), and the script records each frame's delta time; the
median, the 95th percentile and the worst frame are printed, with the share
of frames over 16.7 ms. Use the optimised build (build/release).
"""

import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "app", "sample"))
import play_test as game  # noqa: E402  (the end-to-end test's player and screen helpers)
from end_test import PREPARED  # noqa: E402  (a game where Red mates with e3f1)

FIXTURE = """
-- Added by the benchmark: frames back to back, the mate replayed, delta times recorded.
local director = cc.Director:getInstance()
director:setAnimationInterval(0.001)
local times, recording, left = {}, false, %f
director:getScheduler():scheduleScriptFunc(function(dt)
    if not recording then
        local signal = io.open(%s)
        if signal then signal:close() end
        recording = signal ~= nil
        return
    end
    if left <= 0 then return end
    times[#times + 1] = dt
    left = left - dt
    if left <= 0 then
        table.sort(times)
        local over = 0
        for _, t in ipairs(times) do if t > 1 / 60 then over = over + 1 end end
        release_print(string.format("[bench] frames %%d median %%.2f ms p95 %%.2f ms worst %%.2f ms over 16.7 ms %%d",
            #times, times[(#times + 1) // 2] * 1000, times[math.ceil(#times * 0.95)] * 1000, times[#times] * 1000, over))
    end
end, 0, false)
App.replay({ %s })
"""


def main(player_path, project, seconds=3.0):
    with tempfile.TemporaryDirectory(prefix="stage2d-frame-time-") as folder:
        copy = os.path.join(folder, "project")
        shutil.copytree(project, copy)
        go = os.path.join(folder, "go")
        moves = ", ".join(f'"{move}"' for move in PREPARED + ["e3f1"])
        with open(os.path.join(copy, "src", "main.lua"), "a", encoding="utf-8") as main_script:
            main_script.write(FIXTURE % (seconds, '"' + go.replace("\\", "\\\\") + '"', moves))
        player = game.Player(player_path, copy, folder)
        player.expect(r"\[xiangqi\] list rows 25 first 16", "the move list")
        player.expect(r"\[xiangqi\] burst particles \d+", "the burst")
        window = game.window_of(player.process.pid)
        x, y = game.MOVE_LIST[0] + game.MOVE_LIST[2] // 2, game.HEIGHT - game.MOVE_LIST[1] - game.MOVE_LIST[3] // 2
        subprocess.run(["xdotool", "windowraise", window, "mousemove", "--window", window, str(x), str(y)], check=True)
        open(go, "w").close()
        # The wheel turns until the script has its figures.
        button = "4"
        while True:
            subprocess.run(["xdotool", "click", "--repeat", "8", "--delay", "20", button], check=True)
            button = "5" if button == "4" else "4"
            lines = [line for line in player.lines() if "[bench]" in line]
            if lines:
                break
            if player.process.poll() is not None:
                game.fail("the player exited")
        scrolled = sum("list scrolled" in line for line in player.lines())
        print(lines[0].split("[bench] ", 1)[1] + f"; the list scrolled {scrolled} times", flush=True)
        player.process.terminate()
        player.process.wait(timeout=30)


if __name__ == "__main__":
    if len(sys.argv) not in (3, 4):
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        sys.exit(2)
    main(sys.argv[1], sys.argv[2], float(sys.argv[3]) if len(sys.argv) == 4 else 3.0)
