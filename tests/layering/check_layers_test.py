"""Tests of scripts/check_layers.py on small trees made for each case."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.environ.get("STAGE2D_SOURCE_DIR", "../.."), "scripts"))
import check_layers  # noqa: E402


class Tree:
    def __init__(self, files):
        self._dir = tempfile.TemporaryDirectory(prefix="stage2d-layers-")
        self.root = self._dir.name
        for name, text in files.items():
            path = os.path.join(self.root, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as out:
                out.write(text)

    def includes(self):
        return check_layers.check_includes(self.root)

    def links(self, text):
        path = os.path.join(self.root, "links.txt")
        with open(path, "w", encoding="utf-8") as out:
            out.write(text)
        return check_layers.check_links(path)

    def close(self):
        self._dir.cleanup()


class IncludeTest(unittest.TestCase):
    def check(self, files):
        tree = Tree(files)
        self.addCleanup(tree.close)
        return tree.includes()

    def test_downward_same_library_and_unknown_includes_pass(self):
        self.assertEqual(self.check({
            "engine/foundation/base/Data.h": "",
            "engine/foundation/base/Value.cpp": '#include "foundation/base/Data.h"\n#include "Local.h"\n',
            "engine/foundation/base/Local.h": "",
            "engine/platform/Files.cpp": '#include "foundation/base/Data.h"\n#include <zlib.h>\n'
                                         '#include "generated_auto.h"\n',
            "engine/scripting/bindings/B.cpp": '#include "scripting/lua/L.h"\n#include "platform/Files.h"\n',
            "engine/scripting/lua/L.h": "",
            "engine/platform/Files.h": "",
            "game/m/M.cpp": '#include "scripting/lua/L.h"\n',
            "app/run/Run.cpp": '#include "game/m/M.h"\n',
            "game/m/M.h": "",
        }), [])

    def test_upward_and_sideways_includes_fail_with_their_place(self):
        problems = self.check({
            "engine/platform/FileUtils.h": "",
            "engine/core/base/Event.h": "",
            "engine/foundation/formats/Read.cpp": '// reads\n\n#include "platform/FileUtils.h"\n',
            "engine/platform/Uses.cpp": '#  include "core/base/Event.h"\n',
            "engine/scripting/lua/Up.cpp": '#include "game/Thing.h"\n',
            "game/Thing.h": "",
        })
        self.assertEqual(sorted(problems), [
            "engine/foundation/formats/Read.cpp:3: foundation includes engine/platform/FileUtils.h of platform, "
            "which is not below it",
            "engine/platform/Uses.cpp:1: platform includes engine/core/base/Event.h of core, which is not below it",
            "engine/scripting/lua/Up.cpp:1: scripting/lua includes game/Thing.h of game, which is not below it",
        ])

    def test_the_desktop_window_sits_above_core_and_platform(self):
        problems = self.check({
            "engine/core/base/Event.h": "",
            "engine/platform/FileUtils.h": "",
            "engine/platform/desktop/GLView.h": "",
            "engine/platform/desktop/GLView.cpp": '#include "core/base/Event.h"\n#include "platform/FileUtils.h"\n',
            "engine/platform/Back.cpp": '#include "platform/desktop/GLView.h"\n',
            "engine/renderer/R.cpp": '#include "platform/desktop/GLView.h"\n',
        })
        self.assertEqual(problems, [
            "engine/platform/Back.cpp:1: platform includes engine/platform/desktop/GLView.h of platform/desktop, "
            "which is not below it",
        ])

    def test_private_headers_stay_in_their_library(self):
        problems = self.check({
            "engine/audio/internal/Device.h": "",
            "engine/audio/Engine.cpp": '#include "audio/internal/Device.h"\n',
            "engine/audio/internal/Device.cpp": '#include "Device.h"\n',
            "engine/scripting/bindings/Audio.cpp": '#include "audio/internal/Device.h"\n',
        })
        self.assertEqual(problems, [
            "engine/scripting/bindings/Audio.cpp:1: scripting/bindings includes engine/audio/internal/Device.h, "
            "a private header of audio"])

    def test_a_relative_include_is_checked_where_it_lands(self):
        problems = self.check({
            "engine/core/base/Event.h": "",
            "engine/foundation/base/Sneaky.cpp": '#include "../../core/base/Event.h"\n',
        })
        self.assertEqual(len(problems), 1, problems)


class LinkTest(unittest.TestCase):
    def check(self, text):
        tree = Tree({})
        self.addCleanup(tree.close)
        return tree.links(text)

    def test_downward_links_pass(self):
        self.assertEqual(self.check(
            "engine/foundation foundation: Threads::Threads;ZLIB::ZLIB;$<LINK_ONLY:PkgConfig::MINIZIP>\n"
            "engine/platform platform: foundation\n"
            "engine/scripting/lua scripting_lua: foundation\n"
            "game game: foundation;platform;scripting_lua\n"
            "app/luarun stage2d-luarun: game;platform\n"), [])

    def test_upward_links_hidden_links_and_cycles_fail(self):
        problems = self.check(
            "engine/foundation foundation: Threads::Threads;$<TARGET_NAME_IF_EXISTS:platform>;$<LINK_ONLY:platform>\n"
            "engine/platform platform: foundation\n"
            "game game: foundation;game_extra\n"
            "game game_extra: game\n")
        self.assertIn("foundation links $<TARGET_NAME_IF_EXISTS:platform>: links are explicit", problems)
        self.assertIn("foundation (foundation) links platform (platform), which is not below it", problems)
        self.assertIn("link cycle: game -> game_extra -> game", problems)


if __name__ == "__main__":
    unittest.main()
