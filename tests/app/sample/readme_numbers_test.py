#!/usr/bin/env python3
"""Every engine number the README (and the documents of docs/ it links) gives is the engine's.

usage: readme_numbers_test.py SOURCE_FOLDER

The script interface has no named constants, so the README gives numbers with
the engine's names beside them: table rows "| 164 | `KEY_ENTER` | ...",
phrases "27 (`KEY_RIGHT_ARROW`)", the named locals of its Lua blocks
("local EVENT_KEYBOARD_PRESSED, EVENT_KEYBOARD_RELEASED = 38, 39") and
comparisons that name their number ("kind == 2 then ... -- NAME"); a local
whose line ends in a comment of qualified names ("local VERTICAL = 1 --
ScrollView::Direction::VERTICAL") is checked under those names. Each is
compared with the engine's enumeration of that name, read from its header
(every enumeration of the reference's constants page: key codes, handler
kinds, resolution policies, widget event kinds, response types and the
enumerations arguments take; "Class::Enum::NAME" or "Class::NAME" names one
of a class). An all-capital
local of a Lua block that is no engine name fails too, as does a qualified
name the engine lacks, and "no key gives N (`NAME`)" is checked against the
desktop key map.
"""

import os
import re
import sys

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def engine_numbers(source):
    sys.path.insert(0, os.path.join(source, "engine", "scripting", "bindings", "generator"))
    import apiref  # noqa: E402  (the reference's own reading of the enumerations)

    enums = apiref.read_enums(source)
    return apiref, enums


def resolve(name, enums):
    """The engine's number of NAME, "Class::Enum::NAME" or a name unique among the unqualified enumerations."""
    if "::" in name:
        key, _, member = name.rpartition("::")
        values = [value for entry, value, _ in enums.get(key, []) if entry == member]
    else:
        values = [value for key in ("KeyCode", "ScriptHandlerType", "ResolutionPolicy")
                  for entry, value, _ in enums[key] if entry == name]
    return values[0] if len(values) == 1 else None


def readme_pairs(text, file_name):
    """(number, name, where) of every number the README names."""
    pairs = []
    for number, line in enumerate(text.splitlines(), 1):
        row = re.match(r"\|\s*(-?\d+)\s*\|\s*`([A-Za-z_][\w:]*)`\s*\|", line)
        if row:
            pairs.append((int(row.group(1)), row.group(2), f"{file_name}:{number}"))
        for found in re.finditer(r"(?<![\w.])(-?\d+) \(`([A-Za-z_][\w:]*)`\)", line):
            pairs.append((int(found.group(1)), found.group(2), f"{file_name}:{number}"))
    return pairs


def lua_pairs(text, strict):
    """The named locals and the commented comparisons of the README's Lua blocks."""
    pairs = []
    for block in re.findall(r"```lua\n(.*?)```", text, re.S):
        for line in block.splitlines():
            local = re.match(r"\s*local\s+([\w\s,]+?)\s*=\s*([-\d\s,]+?)\s*(?:--\s*(.*))?$", line)
            if local:
                names = [name.strip() for name in local.group(1).split(",")]
                values = [value.strip() for value in local.group(2).split(",")]
                qualified = re.findall(r"\w+(?:::\w+)+", local.group(3) or "")
                if qualified:
                    names = qualified
                for name, value in zip(names, values):
                    if name.isupper() or "::" in name:
                        pairs.append((int(value), name, f"the Lua line {line.strip()!r}"))
                        strict.append(name)
            compared = re.search(r"==\s*(-?\d+)\b.*--\s*([A-Za-z_][\w:]*)", line)
            if compared:
                pairs.append((int(compared.group(1)), compared.group(2), f"the Lua line {line.strip()!r}"))
    return pairs


ORDINALS = {"second": 2, "third": 3, "fourth": 4, "fifth": 5, "sixth": 6}


def game_rules(source, text):
    """The sample's rules as the README gives them against the engine's move status: the repetition that
    ends a game ("stands for the fourth time") and the move limit ("100 moves without a capture")."""
    with open(os.path.join(source, "game", "modules", "XiangqiModule.cpp"), encoding="utf-8") as file:
        engine = file.read()
    checked = 0
    # makeMove: repetitionStatus(N) counts the earlier occurrences, so the game ends on the (N+1)th.
    times = re.search(r"repetitionStatus\((\d+)\)", engine)
    limit = re.search(r"moveCount > (\d+)\)", engine)  # entries in use: the base record and the moves
    check(times is not None and limit is not None, "the move status's repetition or move limit is not found")
    said = re.search(r"stands for the (\w+) time", text)
    moves = re.search(r"(\d+) moves without a capture", text)
    check(said is not None and moves is not None, "the README does not give the repetition or the move limit")
    if times and said:
        check(ORDINALS.get(said.group(1)) == int(times.group(1)) + 1,
              f"the README ends a game when a position stands for the {said.group(1)} time, the engine when "
              f"it stands for time {int(times.group(1)) + 1}")
        checked += 1
    if limit and moves:
        check(int(moves.group(1)) == int(limit.group(1)),
              f"the README draws after {moves.group(1)} moves without a capture, the engine after {limit.group(1)}")
        checked += 1
    return checked


def readme_files(source):
    """The README and the documents it links in docs/, relative to SOURCE."""
    return ["README.md"] + sorted(os.path.join("docs", name) for name in os.listdir(os.path.join(source, "docs"))
                                  if name.endswith(".md"))


def main(source):
    apiref, enums = engine_numbers(source)
    strict = []
    pairs = []
    texts = []
    for file_name in readme_files(source):
        with open(os.path.join(source, file_name), encoding="utf-8") as file:
            texts.append(file.read())
        pairs += readme_pairs(texts[-1], file_name) + lua_pairs(texts[-1], strict)
    text = "\n".join(texts)
    checked = 0
    for number, name, where in pairs:
        engine = resolve(name, enums)
        if engine is None:
            # Names in tables of other things (such as the project's files) are not engine numbers;
            # a Lua constant is always one.
            check(name not in strict and not re.fullmatch(r"(KEY|EVENT)_\w+|\w+(::\w+)+", name),
                  f"{where}: {name} is no engine name")
            continue
        checked += 1
        check(number == engine, f"{where}: the README gives {number} for {name}, the engine {engine}")

    keys = apiref.desktop_keys(source, enums["KeyCode"])
    for number, name in re.findall(r"[Nn]o key gives (-?\d+) \(`(\w+)`\)", text):
        check(not keys.get(name), f"the README says no key gives {name}; the desktop key map gives it for {keys.get(name)}")

    checked += game_rules(source, text)

    # A rewrite that the patterns above no longer see would check nothing.
    check(checked >= 40, f"only {checked} numbers of the README were checked")
    for failure in failures:
        print("FAIL: " + failure)
    if not failures:
        print(f"the README's {checked} engine numbers are the engine's")
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        sys.exit(2)
    sys.exit(main(sys.argv[1]))
