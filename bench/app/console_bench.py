#!/usr/bin/env python3
"""Console bench: the player with its console window and debug log while an
empty scene runs and a script logs LINES lines (1,000 per frame). Reports
whether every line reached the debug log and the terminal, and the median and
worst frame interval the script measured (wall clock, from luasocket).
With "plain" the same run has neither console nor debug log, for comparison.

    xvfb-run -a -s "-screen 0 1280x1024x24" python3 bench/app/console_bench.py PLAYER [LINES] [plain]
"""
import os
import statistics
import subprocess
import sys
import tempfile

MAIN = r"""
local socket = require("socket")
local total, perFrame = %d, 1000
local director = cc.Director:getInstance()
director:runWithScene(cc.Scene:create())
local printed, stamps, entry = 0, {}, nil
entry = director:getScheduler():scheduleScriptFunc(function()
  stamps[#stamps + 1] = socket.gettime()
  if printed < total then
    for _ = 1, math.min(perFrame, total - printed) do
      printed = printed + 1
      release_print(string.format("bench line %%07d", printed))
    end
  elseif #stamps > 0 then
    director:getScheduler():unscheduleScriptEntry(entry)
    local intervals = {}
    for i = 2, #stamps do intervals[#intervals + 1] = string.format("%%.3f", (stamps[i] - stamps[i - 1]) * 1000) end
    release_print("intervals " .. table.concat(intervals, ","))
    director:endToLua()
  end
end, 0, false)
"""


def main():
    player = sys.argv[1]
    lines = int(sys.argv[2]) if len(sys.argv) > 2 else 100000
    with tempfile.TemporaryDirectory() as folder:
        os.makedirs(os.path.join(folder, "project", "src"))
        with open(os.path.join(folder, "project", "src", "main.lua"), "w") as f:
            f.write(MAIN % lines)
        log = os.path.join(folder, "debug.log")
        env = dict(os.environ, XDG_CONFIG_HOME=folder, XDG_DATA_HOME=folder, XDG_CACHE_HOME=folder,
                   GSETTINGS_BACKEND="memory", NO_AT_BRIDGE="1", ALSOFT_DRIVERS="null")
        plain = len(sys.argv) > 3 and sys.argv[3] == "plain"
        options = [] if plain else ["-console", "enable", "-write-debug-log", log]
        run = subprocess.run([player, os.path.join(folder, "project")] + options, capture_output=True, text=True,
                             env=env, timeout=600)
        debug = "" if plain else open(log).read()
    in_log = debug.count("[LUA-print] bench line ")
    in_terminal = run.stdout.count("[LUA-print] bench line ")
    intervals = []
    for line in run.stdout.splitlines():
        if line.startswith("[LUA-print] intervals "):
            intervals = [float(x) for x in line.split(" ", 2)[2].split(",") if x]
    logging = intervals[: (lines + 999) // 1000]
    print("status %d, lines %d: in the debug log %d, on the terminal %d" % (run.returncode, lines, in_log, in_terminal))
    if logging:
        print("frames while logging: %d, median interval %.2f ms, worst %.2f ms" %
              (len(logging), statistics.median(logging), max(logging)))


if __name__ == "__main__":
    main()
