#!/usr/bin/env python3
"""The sample project's script update from a server, in the real player.

usage: update_test.py PLAYER PROJECT CLOSE_WINDOW [KEEP_MODULES_LIBRARY]

Serves an update on 127.0.0.1 (tests/support's loopback server): a manifest
of version 1.1 whose one file is a newer src/xiangqi/version.lua. A copy of
the project names that manifest in its config.json. Three starts of the
player share one set of preference folders (so one writable folder):

1. The game runs its own scripts (1.0), finds the update, downloads and
   installs it, and says it is used at the next start.
2. The game runs the installed script (1.1, shown on the title), and the
   server has nothing newer.
3. The server's manifest is now broken: the update fails, and the installed
   game still runs (1.1), its new-game button leading to the board.

Before them, starts with a file URL and a plain http URL of another machine
as the setting: refused, no update (what an update installs runs as the game).
Each start ends by closing the window: status 0, no leak report.
"""

import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile

from play_test import (START, TITLE_NEW_GAME, Player, click_design, close, fail, occupied, region, screenshot,
                       wait_until, window_of)

SERVER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support", "loopback_server.py")
NEWER_SCRIPT = b'-- The version of the game\'s scripts, from the server.\nreturn "1.1"\n'
VERSION_TEXT = (400, 384, 160, 26)  # the title's version line, design points


def start_server(root):
    server = subprocess.Popen([sys.executable, SERVER, root], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    return server, int(server.stdout.readline())


def serve_update(root, base):
    os.makedirs(os.path.join(root, "pkg", "src", "xiangqi"), exist_ok=True)
    with open(os.path.join(root, "pkg", "src", "xiangqi", "version.lua"), "wb") as script:
        script.write(NEWER_SCRIPT)
    manifest = {
        "version": "1.1",
        "packageUrl": base + "/files/pkg/",
        "remoteManifestUrl": base + "/files/project.manifest",
        "searchPaths": ["src/", "res/"],
        "assets": {"src/xiangqi/version.lua": {"md5": hashlib.md5(NEWER_SCRIPT).hexdigest()}},
    }
    with open(os.path.join(root, "project.manifest"), "w") as file:
        json.dump(manifest, file)


def run(player_path, copy, folder, keep_modules, steps):
    """Starts the player, follows `steps` in its log; the title is up meanwhile."""
    player = Player(player_path, copy, folder, keep_modules)
    steps(player)
    window = window_of(player.process.pid)
    player.expect_since(0, r"\[xiangqi\] title shown", "the title")
    return player, window, screenshot(window)


def main(player_path, project, close_window, keep_modules=None):
    with tempfile.TemporaryDirectory(prefix="stage2d-sample-update-") as folder:
        root = os.path.join(folder, "server")
        os.makedirs(root)
        server, port = start_server(root)
        try:
            base = f"http://127.0.0.1:{port}"
            serve_update(root, base)
            copy = os.path.join(folder, "project")
            shutil.copytree(project, copy)
            config_path = os.path.join(copy, "config.json")
            with open(config_path) as file:
                config = json.load(file)

            def set_manifest(url):
                config["update"] = {"manifest": url}
                with open(config_path, "w") as file:
                    json.dump(config, file)

            # 0. Scripts come over https, or plain http from this machine: a
            # local file and plain http from elsewhere are refused (before any request).
            def refused(player):
                player.expect(r"\[xiangqi\] update refused: scripts come over https", "the refusal")
                player.expect(r"\[xiangqi\] update off", "no update")
                player.expect(r"\[xiangqi\] scripts 1\.0", "the game's own scripts")

            for url in ("file://" + os.path.join(root, "project.manifest"), "http://192.0.2.1/project.manifest"):
                set_manifest(url)
                player, window, shot = run(player_path, copy, folder, keep_modules, refused)
                close(player, window, close_window)
            set_manifest(base + "/files/project.manifest")

            # 1. Installed, for the next start.
            def first(player):
                player.expect(r"\[xiangqi\] update current version 1\.0", "the running version")
                player.expect(r"\[xiangqi\] scripts 1\.0", "the game's own scripts")
                player.expect(r"\[xiangqi\] update found", "the newer version")
                player.expect(r"\[xiangqi\] update file src/xiangqi/version\.lua", "the newer script")
                player.expect(r"\[xiangqi\] update finished version 1\.1, used at the next start", "the install")

            player, window, shot = run(player_path, copy, folder, keep_modules, first)
            old_version = region(shot, *VERSION_TEXT)
            close(player, window, close_window)

            # 2. The installed script runs; nothing newer on the server.
            def second(player):
                player.expect(r"\[xiangqi\] update current version 1\.1", "the installed version")
                player.expect(r"\[xiangqi\] scripts 1\.1", "the installed script")
                player.expect(r"\[xiangqi\] update none: version 1\.1 is the newest", "no newer version")

            player, window, shot = run(player_path, copy, folder, keep_modules, second)
            wait_until("the new version on the title",
                       lambda: region(screenshot(window), *VERSION_TEXT) != old_version, 10)
            close(player, window, close_window)

            # 3. A broken manifest on the server: the installed game goes on.
            with open(os.path.join(root, "project.manifest"), "w") as file:
                file.write('{"version": "1.2", "assets": ')

            def third(player):
                player.expect(r"\[xiangqi\] scripts 1\.1", "the installed script")
                player.expect(r"\[xiangqi\] update failed: manifest not readable", "the failed update")

            player, window, shot = run(player_path, copy, folder, keep_modules, third)
            click_design(window, *TITLE_NEW_GAME)
            player.expect(r"\[xiangqi\] new game pieces 32", "the new game")
            player.expect(r"\[xiangqi\] board shown", "the board")
            wait_until("the 32 pieces", lambda: occupied(screenshot(window)) == START, 10)
            lines = close(player, window, close_window)
            if any("update finished" in line for line in lines):
                fail("a broken manifest was installed")
            print("script update installed, used at the next start, and a broken one ignored", flush=True)
        finally:
            server.stdin.close()
            server.wait(timeout=30)


if __name__ == "__main__":
    if len(sys.argv) not in (4, 5):
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        sys.exit(2)
    main(*sys.argv[1:])
