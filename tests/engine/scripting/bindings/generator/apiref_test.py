#!/usr/bin/env python3
"""The script API reference the build writes (apiref.py).

usage: apiref_test.py REFERENCE_FOLDER STAGE2D_LUARUN

Checks the pages the build wrote: every class of the live script state (as
the script runner dumps it) has its section on its module's page; described
functions show their argument forms and results; hand-written ones are
listed; the index names the pages. Then the merge itself on a small
description and a dump of its own: described forms, a function only the live
state has, and a described class no state registers.
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.normpath(os.path.join(HERE, "..", "..", "..", "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "engine", "scripting", "bindings", "generator"))
import apiref  # noqa: E402
import bindgen  # noqa: E402

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def section(page, heading):
    """The text of a page's section from its heading to the next."""
    start = page.find(f"\n## {heading}\n")
    if start < 0:
        return None
    end = page.find("\n## ", start + 1)
    return page[start:end if end >= 0 else len(page)]


def built_pages(folder, luarun):
    pages = {}
    for name in os.listdir(folder):
        if name.endswith(".md"):
            with open(os.path.join(folder, name), encoding="utf-8") as file:
                pages[name[:-3]] = file.read()
    for module in ("README", "cc", "ccui", "ccexp", "sp", "Xiangqi", "EloRate", "luaproc", "_G"):
        check(module in pages, f"no page {module}.md")
    if failures:
        return

    live = [line.split("\t") for line in apiref.live_dump(luarun).splitlines()]
    classes = [fields[2] for fields in live if fields[0] == "class"]
    check(len(classes) > 300, f"only {len(classes)} classes in the live state")
    for lua in classes:
        module = lua.split(".")[0]
        check(module in pages and section(pages[module], lua) is not None, f"{lua} has no section")
        check(f"[{module}]({module}.md)" in pages["README"], f"the index does not link {module}.md")

    known = [
        ("cc", "cc.UserDefault", "`obj:setIntegerForKey(key: string, value: integer) -> self`"),
        ("cc", "cc.Sprite", "`cc.Sprite:createWithSpriteFrame(frame: cc.SpriteFrame or nil) -> cc.Sprite`"),
        ("cc", "cc.Sprite", "Base: cc.Node"),
        ("ccui", "ccui.Button", "`ccui.Button:create(normal: string, pressed: string) -> ccui.Button`"),
        ("cc", "cc.Director", "`obj:convertToGL(point: {x, y}) -> {x, y}`"),
        # Hand-written: listed by name.
        ("cc", "cc.Node", "- `registerScriptHandler` — hand-written"),
    ]
    for module, lua, text in known:
        body = section(pages[module], lua)
        check(body is not None and text in body, f"{lua} on {module}.md lacks {text}")
    check("`position:makeMove(move: integer) -> false | true, status`" in pages["Xiangqi"],
          "the Xiangqi position's methods lack their arguments")
    check("- `release_print`" in pages["_G"], "release_print is not among the global functions")


DESCRIPTION = """
class Thing
  lua      cc.Thing
  native   stage2d::Thing
  base     -
  ref      no

method setSize -> self ; expect 2
  (int width, int height)

overloaded static make -> object:cc.Thing ; expect 0
  (string name)
  ()

manual hook

class Ghost
  lua      cc.Ghost
  native   stage2d::Ghost
  base     -
  ref      no

method boo -> bool ; expect 0
  ()
"""

DUMP = "\n".join(["class\tcc\tcc.Thing\tcc.Ref", "method\tcc.Thing\tsetSize", "method\tcc.Thing\tmake",
                  "method\tcc.Thing\thook", "method\tcc.Thing\textra", "function\tgame\tstart"])


def merge():
    reference = apiref.Reference()
    apiref.read_described([bindgen.parse_description(DESCRIPTION, "Thing.binding")], reference)
    apiref.read_live(DUMP, reference)
    thing = "\n".join(apiref.class_page("cc.Thing", reference.modules["cc"]["classes"]["cc.Thing"]))
    cases = [
        ("`obj:setSize(width: integer, height: integer) -> self`", "a described method's form"),
        ("`cc.Thing:make(name: string) -> cc.Thing`", "an overload's first form"),
        ("`cc.Thing:make() -> cc.Thing`", "an overload's second form"),
        ("- `hook` — hand-written", "a manual function of the description"),
        ("- `extra` — hand-written", "a function only the live state has"),
        ("Base: cc.Ref", "the live base"),
    ]
    for text, what in cases:
        check(text in thing, f"merge: {what} missing ({text}) in:\n{thing}")
    ghost = "\n".join(apiref.class_page("cc.Ghost", reference.modules["cc"]["classes"]["cc.Ghost"]))
    check("`obj:boo() -> boolean`" in ghost, "merge: a described class the state lacks keeps its functions")
    check("- `game.start`" in apiref.module_page("game", reference.modules["game"]), "merge: a module function")


def main(folder, luarun):
    built_pages(folder, luarun)
    merge()
    for failure in failures:
        print("FAIL: " + failure)
    if not failures:
        print("the script API reference lists every live class with its functions")
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        sys.exit(2)
    sys.exit(main(*sys.argv[1:]))
