#!/usr/bin/env python3
"""Start-up time and resident memory of the player over a stretch of play.

usage: xvfb-run -a -s "-screen 0 1280x1024x24" python3 bench/sample/play_soak.py PLAYER PROJECT [SECONDS]

Starts the player on the sample project (fresh preference folders), reports
the time from launch to the game's "ready" line and to the title's first frame,
and from the title's new-game click to the board's scene running on its own
(the 0.6 s fade between them done) and to the first screenshot that shows all
32 pieces, then
plays for SECONDS (default 60) with real X input: a cannon move, the
computer's reply, the panel's new-game button, again and again. The
resident set size (VmRSS) is read after the first ten seconds, every minute
and at the end; the difference between the first and the last reading is the
growth over the run. Use the optimised build
(build/release): the sanitizers' quarantine holds freed memory on purpose.
"""

import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "app", "sample"))
import play_test as game  # noqa: E402  (the end-to-end test's player and screen helpers)

NEW_GAME = (game.NEW_GAME[0], game.HEIGHT - game.NEW_GAME[1])  # the panel's new-game button, window pixels


def resident_kb(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def main(player_path, project, seconds=60.0):
    with tempfile.TemporaryDirectory(prefix="stage2d-soak-") as folder:
        player = game.Player(player_path, project, folder)
        player.expect(r"\[xiangqi\] ready", "the game's start")
        ready_ms = (time.monotonic() - player.started) * 1000
        player.expect(r"\[xiangqi\] title shown", "the title")
        title_ms = (time.monotonic() - player.started) * 1000
        window = game.window_of(player.process.pid)
        clicked = time.monotonic()
        game.click_design(window, *game.TITLE_NEW_GAME)
        player.expect(r"\[xiangqi\] board shown", "the board")
        board_ms = (time.monotonic() - clicked) * 1000
        game.wait_until("the pieces", lambda: game.occupied(game.screenshot(window)) == game.START, 30)
        pieces_ms = (time.monotonic() - clicked) * 1000
        print(f"launch to ready: {ready_ms:.0f} ms; to the title's first frame: {title_ms:.0f} ms")
        print(f"new-game click to the board running (its 0.6 s fade done): {board_ms:.0f} ms; to a screenshot "
              f"with the 32 pieces: {pieces_ms:.0f} ms")

        started = time.monotonic()
        baseline = None
        next_minute = 60
        games = 0
        replies = []
        while time.monotonic() - started < seconds:
            elapsed = time.monotonic() - started
            if baseline is None and elapsed >= 10:
                baseline = resident_kb(player.process.pid)
            if elapsed >= next_minute:
                print(f"  {next_minute:.0f} s, {games} games: {resident_kb(player.process.pid) / 1024:.1f} MB", flush=True)
                next_minute += 60
            game.click(window, "h2")
            player.expect(r"select h2", "the selection")
            game.click(window, "e2")
            player.expect(r"move h2e2", "the move")
            reply = player.expect(r"computer \S+ status \d+ after (\d+) ms", "the reply")
            replies.append(int(reply.group(1)))
            game.click_at(window, *NEW_GAME)
            player.expect(r"new game pieces 32", "the new game")
            games += 1
        end = resident_kb(player.process.pid)
        baseline = baseline or end
        player.process.terminate()
        player.process.wait(timeout=30)
        replies.sort()
        print(f"{games} games in {seconds:.0f} s; reply median {replies[len(replies) // 2]} ms, "
              f"worst {replies[-1]} ms")
        print(f"resident memory after 10 s: {baseline / 1024:.1f} MB; after {seconds:.0f} s: {end / 1024:.1f} MB; "
              f"growth {(end - baseline) / 1024:+.1f} MB")


if __name__ == "__main__":
    if len(sys.argv) not in (3, 4):
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        sys.exit(2)
    main(sys.argv[1], sys.argv[2], float(sys.argv[3]) if len(sys.argv) == 4 else 60.0)
