#!/usr/bin/env python3
"""Plays the sample project in the real player on the test display.

usage: play_test.py PLAYER PROJECT CLOSE_WINDOW [KEEP_MODULES_LIBRARY]

Starts the player on the project with fresh preference folders, finds its
window, and drives it with real X input (xdotool): the title's new-game button
leads to the board, where the 32 pieces must show on a screenshot
(ImageMagick's import); the panel's level slider changes the level shown and
the level the computer's next search uses; a red piece and a legal target
square clicked in turn move the piece, its sound plays (the audio engine
reports it playing, and OpenAL's wave writer records it), a drawn outline marks the last move and the move list
gains a row; the computer answers (a second row), an illegal move is refused;
with the sound turned off in the panel a move and its answer play nothing
(silence in the recording);
undo takes both back (two rows fewer, the board as before them); and closing
the window (the close request a window manager sends) while the computer
thinks at level 10 abandons its search and ends the player with status 0, leak
checker included. The river's words stay clear of the pawns' files, and a
refused move shows in the status. The game's own log lines
("[xiangqi] ...") confirm each step.

KEEP_MODULES_LIBRARY, when given, is preloaded into the player so that shared
libraries stay mapped until the leak checker has run: the GL driver, unloaded
when the window system closes, would otherwise leave its own allocations
under no name that the suppressions could match.

Deadlines only end a failing run; a passing one takes a few seconds.
"""

import os
import re
import subprocess
import sys
import tempfile
import time

WIDTH, HEIGHT = 960, 640
ORIGIN_X, ORIGIN_Y, CELL = 80, 68, 56  # the game's board layout, design points
DISC = (247, 234, 208)  # the piece discs' fill
DEADLINE = 60.0
BOARD_CENTRE = (304, 320)  # design points
# Design points of the widgets: the title's new-game button, the panel's buttons,
# its level slider's bar (left end and length; levels 1..10 over 0..100 percent)
# and its move list's frame (left, bottom, width, height).
TITLE_NEW_GAME = (480, 300)
NEW_GAME, UNDO, SOUND, TITLE = (708, 116), (860, 116), (708, 60), (860, 60)
SLIDER_LEFT, SLIDER_Y, SLIDER_LENGTH = 664, 464, 240
LEVEL_TEXT = (744, 476)  # bottom left of the level text's area
MOVE_LIST = (644, 158, 280, 280)
OUTLINE = (26, 115, 217)  # the last move's outline
OUTLINE_HALF = 27


def fail(message):
    print("FAIL: " + message, flush=True)
    sys.exit(1)


def wait_until(what, probe, deadline=DEADLINE):
    end = time.monotonic() + deadline
    while time.monotonic() < end:
        value = probe()
        if value:
            return value
        time.sleep(0.02)
    fail("timed out waiting for " + what)


class Player:
    def __init__(self, player, project, folder, keep_modules=None, wave_file=None):
        """With `wave_file`, OpenAL mixes into that file (its wave writer) instead of a device."""
        env = dict(os.environ)
        if wave_file:
            config = os.path.join(folder, "alsoft.conf")
            with open(config, "w") as conf:
                conf.write(f"[general]\ndrivers = wave\nsample-type = int16\ndither = false\n[wave]\nfile = {wave_file}\n")
            env["ALSOFT_CONF"] = config
            env["ALSOFT_DRIVERS"] = "wave"
        if keep_modules:
            env["LD_PRELOAD"] = keep_modules
            # The sanitizer runtime then comes second in the load order, which it allows.
            env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS"), "verify_asan_link_order=0"]))
        for name in ("XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"):
            env[name] = os.path.join(folder, name)
            os.makedirs(env[name], exist_ok=True)
        self.log_path = os.path.join(folder, "player.log")
        self.log_file = open(self.log_path, "wb")
        self.started = time.monotonic()
        self.process = subprocess.Popen([player, project], stdout=self.log_file, stderr=subprocess.STDOUT,
                                        stdin=subprocess.DEVNULL, env=env)
        self.read = 0  # log lines already matched

    def lines(self):
        with open(self.log_path, "rb") as log:
            return log.read().decode("utf-8", "replace").splitlines()

    def expect(self, pattern, what):
        """The first log line after the last one matched that matches; fails on exit or timeout."""
        regex = re.compile(pattern)

        def probe():
            lines = self.lines()
            for index in range(self.read, len(lines)):
                match = regex.search(lines[index])
                if match:
                    self.read = index + 1
                    return match
            if self.process.poll() is not None:
                fail(f"the player exited ({self.process.returncode}) before {what}:\n" + "\n".join(lines[-30:]))
            return None

        try:
            return wait_until(what, probe)
        except SystemExit:
            print("the log's last lines:\n" + "\n".join(self.lines()[-30:]), flush=True)
            raise

    def mark(self):
        return len(self.lines())

    def expect_since(self, mark, pattern, what):
        """A log line from `mark` on that matches, wherever the lines matched by expect are."""
        regex = re.compile(pattern)

        def probe():
            for line in self.lines()[mark:]:
                match = regex.search(line)
                if match:
                    return match
            if self.process.poll() is not None:
                fail(f"the player exited ({self.process.returncode}) before {what}")
            return None

        return wait_until(what, probe)

    def game_lines(self):
        return [line for line in self.lines() if "[xiangqi]" in line]


def window_of(pid):
    def probe():
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                               capture_output=True, text=True)
        ids = found.stdout.split()
        return ids[0] if ids else None

    return wait_until("the player's window", probe)


# Other suites' windows may open on the same display: the player's window is
# raised before each look and each click, so neither reaches another window.
def raise_window(window):
    subprocess.run(["xdotool", "windowraise", window], check=True)


def screenshot(window):
    raise_window(window)
    raw = subprocess.run(["import", "-window", window, "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
    if len(raw) != WIDTH * HEIGHT * 3:
        fail(f"screenshot of {len(raw)} bytes, expected a {WIDTH} x {HEIGHT} window")
    return raw


def pixel(shot, x, y):
    offset = (y * WIDTH + x) * 3
    return tuple(shot[offset:offset + 3])


def window_point(column, row):
    """Window pixel (top-left origin) of an intersection; rows 0..9 from Black's side."""
    x = ORIGIN_X + CELL * column
    y = ORIGIN_Y + CELL * (9 - row)
    return x, HEIGHT - y


def square(name):
    """'h2' -> (column, row) as the game's move texts name squares."""
    return ord(name[0]) - ord("a"), 9 - int(name[1])


RIM = [(dx, dy) for d in (20, 21) for dx, dy in ((0, d), (0, -d), (d, 0), (-d, 0))]


def occupied(shot):
    """The intersections that show a piece disc: its fill between the two rims
    (never the board's colour, nor a ring's, nor a character's strokes)."""
    found = set()
    for column in range(9):
        for row in range(10):
            x, y = window_point(column, row)
            fill = sum(all(abs(c - d) <= 16 for c, d in zip(pixel(shot, x + dx, y + dy), DISC)) for dx, dy in RIM)
            if fill >= 3:
                found.add((column, row))
    return found


START = {(c, r) for r in (0, 9) for c in range(9)} | {(1, 2), (7, 2), (1, 7), (7, 7)} | \
        {(c, r) for r in (3, 6) for c in range(0, 9, 2)}


def wave_samples(path):
    """The 16-bit samples of a wave file OpenAL's writer made, the offset of its data, the channels and the rate."""
    with open(path, "rb") as file:
        data = file.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        fail(f"{path} is no wave file")
    offset, channels, bits, rate = 12, 0, 0, 0
    while offset + 8 <= len(data):
        kind, size = data[offset:offset + 4], int.from_bytes(data[offset + 4:offset + 8], "little")
        if kind == b"fmt ":
            channels = int.from_bytes(data[offset + 10:offset + 12], "little")
            rate = int.from_bytes(data[offset + 12:offset + 16], "little")
            bits = int.from_bytes(data[offset + 22:offset + 24], "little")
        elif kind == b"data":
            if bits != 16:
                fail(f"{bits}-bit samples in {path}")
            body = data[offset + 8:]
            body = body[:len(body) - len(body) % 2]
            return memoryview(body).cast("h"), offset + 8, channels, rate
        offset += 8 + size
    fail(f"no samples in {path}")


def click_at(window, x, y):
    subprocess.run(["xdotool", "windowraise", window, "mousemove", "--window", window, str(x), str(y), "click", "1"],
                   check=True)


def click(window, name):
    click_at(window, *window_point(*square(name)))


def click_design(window, x, y):
    """A click at a point in design coordinates (origin at the bottom left)."""
    click_at(window, x, HEIGHT - y)


def click_level(window, level):
    """Clicks the slider's bar where the level's notch is (away from the rounding edges)."""
    click_design(window, SLIDER_LEFT + round(SLIDER_LENGTH * (level - 1) / 9), SLIDER_Y)


def region(shot, x, y, width, height):
    """The pixels of a rectangle given in design points (x, y its bottom left)."""
    top = HEIGHT - y - height
    return b"".join(shot[((top + row) * WIDTH + x) * 3:((top + row) * WIDTH + x + width) * 3] for row in range(height))


def start_game(player, window):
    """From the title, the new-game button; returns the level the game starts with."""
    player.expect(r"\[xiangqi\] title shown", "the title")
    click_design(window, *TITLE_NEW_GAME)
    level = player.expect(r"\[xiangqi\] new game pieces 32 level (\d+)", "the new game")
    player.expect(r"\[xiangqi\] board shown", "the board")
    return int(level.group(1))


INK = (60, 38, 18)  # the river's words


def inked(shot, column, reach=3):
    """Whether the river's ink shows within `reach` pixels of a file's line, across the river."""
    x = ORIGIN_X + CELL * column
    river_y = HEIGHT - round(ORIGIN_Y + CELL * 4.5)
    return any(near(pixel(shot, x + dx, river_y + dy), INK, 30)
               for dx in range(-reach, reach + 1) for dy in range(-16, 17))


def near(colour, expected, tolerance=40):
    return all(abs(c - e) <= tolerance for c, e in zip(colour, expected))


def outlined(shot, name):
    """Whether the last move's outline passes left and right of a square's point."""
    x, y = window_point(*square(name))
    return all(near(pixel(shot, x + dx, y), OUTLINE) for dx in (-OUTLINE_HALF, OUTLINE_HALF))


def close(player, window, close_window):
    """Closes the window as a window manager would; the player must end cleanly."""
    subprocess.run([close_window, window], check=True)
    try:
        status = player.process.wait(timeout=DEADLINE)
    except subprocess.TimeoutExpired:
        player.process.kill()
        fail("the player did not exit after its window was closed")
    lines = player.lines()
    if status != 0:
        fail(f"exit status {status}:\n" + "\n".join(lines[-40:]))
    if any("Sanitizer" in line for line in lines):
        fail("sanitizer report:\n" + "\n".join(lines[-40:]))
    return lines


def main(player_path, project, close_window, keep_modules=None):
    with tempfile.TemporaryDirectory(prefix="stage2d-sample-") as folder:
        mix = os.path.join(folder, "mix.wav")
        player = Player(player_path, project, folder, keep_modules, mix)
        # The project names no update server: none is asked.
        player.expect(r"\[xiangqi\] update off", "no script update")
        player.expect(r"\[xiangqi\] ready", "the game's start")
        window = window_of(player.process.pid)
        print(f"start-up to a running game: {(time.monotonic() - player.started) * 1000:.0f} ms", flush=True)
        start_game(player, window)

        # The board and the 32 pieces, each on its starting point.
        shot = wait_until("the pieces on screen", lambda: (lambda s: s if occupied(s) == START else None)(screenshot(window)), 10)
        r, g, b = pixel(shot, *window_point(4, 4))[:3]
        river = pixel(shot, ORIGIN_X + CELL * 4 - 20, HEIGHT - (ORIGIN_Y + CELL * 4 + 28))
        if not (river[0] > 180 and 140 < river[1] < 225 and river[2] < 170):
            fail(f"no wooden board between the pieces: {river}")
        # The river's words stand clear of the pawns' files (a pawn on a bank
        # would cover them) and on the b and h files.
        if any(inked(shot, column) for column in range(0, 9, 2)):
            fail("the river's words reach a pawn's file: " +
                 ", ".join("abcdefghi"[c] for c in range(0, 9, 2) if inked(shot, c)))
        if not (inked(shot, 1, CELL // 2) and inked(shot, 7, CELL // 2)):
            fail("no river words around the b and h files")

        # The level slider: the panel shows the new level (read back from its
        # text widget, and different pixels), and the next search uses it.
        level_before = region(shot, *LEVEL_TEXT, 80, 22)
        for level in (5, 2):
            click_level(window, level)
            player.expect(rf"\[xiangqi\] panel level {level}$", f"the panel showing level {level}")
            player.expect(rf"\[xiangqi\] level {level}$", f"level {level} chosen")
        wait_until("the new level on screen", lambda: region(screenshot(window), *LEVEL_TEXT, 80, 22) != level_before, 10)

        # A red cannon to the centre file: selected, moved, listed, answered.
        click(window, "h2")
        player.expect(r"\[xiangqi\] select h2", "the selection")
        click(window, "e2")
        player.expect(r"\[xiangqi\] move h2e2 status 1 by red", "the player's move")
        moved = player.read
        player.expect_since(moved, r"\[xiangqi\] sound move h2e2 playing", "the move's sound playing")
        player.expect(r"\[xiangqi\] list rows 1 first 1", "the move's row")
        player.expect(r"\[xiangqi\] search level 2$", "the search at the level chosen")
        reply = player.expect(r"\[xiangqi\] computer ([a-i]\d)([a-i]\d) status (\d+) after (\d+) ms", "the reply")
        player.expect(r"\[xiangqi\] list rows 2 first 1", "the reply's row")
        # Reported, not judged: the wall time of a reply is the machine's load
        # as much as the search's. The level the search used is the log line
        # above; a level's time limit and the search's stop at it are the game
        # suite's (XiangqiLevelLimits, XiangqiSearch).
        print(f"computer's reply after {int(reply.group(4))} ms", flush=True)
        expected = (START - {square("h2")}) | {square("e2")}
        expected = (expected - {square(reply.group(1))}) | {square(reply.group(2))}
        shot = wait_until("the moves on screen", lambda: (lambda s: s if occupied(s) == expected else None)(screenshot(window)), 10)
        # The outline has gone from the player's move to the computer's.
        shot = wait_until("the outline of the reply", lambda: (lambda s: s if outlined(s, reply.group(2)) else None)(screenshot(window)), 10)
        if not outlined(shot, reply.group(1)) or outlined(shot, "e2") or outlined(shot, "h2"):
            fail("the outline does not mark the computer's move alone")

        # A chariot cannot move diagonally: refused, nothing moves, no reply.
        click(window, "a0")
        player.expect(r"\[xiangqi\] select a0", "the chariot's selection")
        click(window, "b1")
        player.expect(r"\[xiangqi\] refused a0b1", "the refusal")
        player.expect(r"\[xiangqi\] panel status 不能这样走$", "the refusal in the status")
        if occupied(screenshot(window)) != expected:
            fail("a refused move changed the board")

        # Sound off: the chariot (still selected) moves up, the computer
        # answers, and neither plays anything.
        click_design(window, *SOUND)
        player.expect(r"\[xiangqi\] sound off", "the sound turned off")
        muted = player.read
        muted_at = os.path.getsize(mix)  # OpenAL's writer keeps pace with the clock
        click(window, "a1")
        player.expect(r"\[xiangqi\] move a0a1 status \d+ by red", "the silent move")
        player.expect(r"\[xiangqi\] sound \w+ a0a1 muted playing 0", "the player's move muted")
        answer = player.expect(r"\[xiangqi\] computer ([a-i]\d[a-i]\d) status \d+", "the second reply")
        player.expect(r"\[xiangqi\] sound \w+ " + answer.group(1) + " muted playing 0", "the reply muted")
        replied_at = os.path.getsize(mix)
        player.expect(r"\[xiangqi\] list rows 4 first 1", "four rows")

        # Undo takes back the player's move and the computer's answer: the
        # list shrinks by two rows and the board is as after the first reply.
        click_design(window, *UNDO)
        player.expect(r"\[xiangqi\] list rows 2 first 1", "the list back to two rows")
        player.expect(r"\[xiangqi\] undo to 2 moves", "the undo")
        wait_until("the position before the undone moves",
                   lambda: occupied(screenshot(window)) == expected, 10)

        # At level 10 the computer thinks for seconds.
        click_level(window, 10)
        player.expect(r"\[xiangqi\] level 10$", "level 10 chosen")
        click(window, "a0")
        player.expect(r"\[xiangqi\] select a0", "the chariot's selection again")
        click(window, "a1")
        player.expect(r"\[xiangqi\] move a0a1 status \d+ by red", "a move for a deep search")
        player.expect(r"\[xiangqi\] search level 10$", "the deep search")

        # Closing the window while the computer thinks abandons its search: the
        # player ends without waiting for it, cleanly.
        lines = close(player, window, close_window)
        if not any("Xiangqi: the running search was abandoned" in line for line in lines):
            fail("closing the window did not abandon the running search:\n" + "\n".join(lines[-20:]))
        if sum("[xiangqi] computer" in line for line in lines) != 2:
            fail("the computer did not answer each move once")
        if any(re.search(r"\[xiangqi\] sound .* playing$", line) for line in lines[muted:]):
            fail("a sound played while the sound was off")
        # The mix OpenAL wrote: the tones before the sound went off, silence
        # after it (a tenth of a second allowed for what the writer still held).
        samples, data_offset, channels, rate = wave_samples(mix)
        cut = (muted_at - data_offset) // 2
        if max(map(abs, samples[:cut]), default=0) < 1000:
            fail("no tone in OpenAL's mix while the sound was on")
        if len(samples) <= (replied_at - data_offset) // 2:
            fail("OpenAL's mix ends before the muted reply")
        loudest = max(map(abs, samples[cut + rate * channels // 10:]), default=0)
        if loudest > 8:
            fail(f"OpenAL's mix is not silent after the sound went off (peak {loudest})")
        print("sample game played end to end", flush=True)


if __name__ == "__main__":
    if len(sys.argv) not in (4, 5):
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        sys.exit(2)
    main(*sys.argv[1:])
