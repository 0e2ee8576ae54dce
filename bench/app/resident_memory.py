#!/usr/bin/env python3
"""Resident memory of the player over time on one project.

usage: xvfb-run -a python3 bench/app/resident_memory.py PLAYER PROJECT_FOLDER [SECONDS [STEP]]

Starts PLAYER on PROJECT_FOLDER (preferences in a temporary folder), reads its
resident set size (VmRSS of /proc/PID/status) every STEP seconds (default 5) for
SECONDS (default 60), prints each reading and the growth from the first reading
after start-up to the last, then closes the program.
"""

import os
import subprocess
import sys
import tempfile
import time


def resident_kib(pid):
    with open(f"/proc/{pid}/status", encoding="ascii") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return -1


def main(argv):
    if len(argv) < 3:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    player, project = argv[1], os.path.abspath(argv[2])
    seconds = float(argv[3]) if len(argv) > 3 else 60.0
    step = float(argv[4]) if len(argv) > 4 else 5.0
    with tempfile.TemporaryDirectory() as home:
        environment = dict(os.environ, XDG_CONFIG_HOME=home, XDG_DATA_HOME=home, XDG_CACHE_HOME=home,
                           ALSOFT_DRIVERS="null")
        program = subprocess.Popen([player, project], env=environment, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        readings = []
        start = time.monotonic()
        try:
            while time.monotonic() - start < seconds and program.poll() is None:
                time.sleep(step)
                if program.poll() is None:
                    readings.append((time.monotonic() - start, resident_kib(program.pid)))
                    print(f"{readings[-1][0]:6.1f} s  {readings[-1][1] / 1024:8.1f} MiB", flush=True)
        finally:
            program.terminate()
            program.wait()
    if len(readings) < 2:
        print("the program ended early", file=sys.stderr)
        return 1
    print(f"growth from {readings[0][0]:.0f} s to {readings[-1][0]:.0f} s: "
          f"{(readings[-1][1] - readings[0][1]) / 1024:+.1f} MiB")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
