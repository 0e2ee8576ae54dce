#!/usr/bin/env python3
"""The script API reference the build writes (apiref.py).

usage: apiref_test.py REFERENCE_FOLDER STAGE2D_LUARUN

Checks the pages the build wrote: every class of the live script state (as
the script runner dumps it) has its section on its module's page; described
functions show their argument forms and results; hand-written ones show
what their blocks say, with the event numbers a callback receives; no
function that the sample game (samples/xiangqi/src) or the README's (and
docs/') Lua calls reads "arguments not described"; the constants page has the key codes
with the desktop keys that give them and the numbers a ccui game and a
request need (directions, background colour types, texture types, text
flags, response types), and the arguments that take them link there; every
argument the descriptions convert to an engine enumeration (found from the
descriptions and the engine's headers) has its table, a meaning for each
number, and a link from its function, and links into the page land; the
XMLHttpRequest entry says what responseType really does; the notes a
newcomer needs (volume ranges, when a saved picture exists, the JSON skeleton
atlas) are there; every call form names its own class and function (cc.Menu's
alignItemsInRows shows its own form, cc.Spawn's create is no cc.Sequence's); the index
names the pages, explains the argument kinds that are no plain Lua type and
describes the JSON module require loads. Then the
merge itself on a small description, description blocks, an enumeration and
a dump of its own: described forms and notes, a block shared by two functions (of one class or two), a
function only the live state has, a
described class no state registers, blocks in place of generated forms, the
numbers of an enumeration (counted from an enumerator too), and the faults
that stop the build (a meaning the enumeration lacks, a block without a call
form, a function described twice, a block of a function no state registers);
unnamed and plain enumerations with computed values and the arguments that
link to them; the reading of the engine's enumerations (namespaces, nested
classes, aliases in another header), the arguments converted to them and a
meaning in place of the header's comment; and a module block beside its
registration.
"""

import glob
import os
import re
import sys
import tempfile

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
        # Hand-written: described by the blocks next to their registration.
        ("cc", "cc.Node", "- `registerScriptHandler` — hand-written"),
        ("cc", "cc.Sprite", "`cc.Sprite:create(file: string) -> cc.Sprite or nil`"),
        ("cc", "cc.CallFunc", "calls `handler(target: cc.Node, data: table)`"),
        ("cc", "cc.Sequence", "`cc.Sequence:create({action1, action2, ...}) -> action`"),
        ("cc", "cc.Scheduler", "calls `handler(dt: number)`"),
        ("cc", "cc.EventListenerKeyboard", "calls `handler(keyCode: integer, event: cc.Event)`"),
        ("cc", "cc.EventListenerKeyboard", "- 38 `EVENT_KEYBOARD_PRESSED`"),
        ("cc", "cc.EventListenerKeyboard", "- 39 `EVENT_KEYBOARD_RELEASED`"),
        ("cc", "cc.EventListenerTouchOneByOne", "- 40 `EVENT_TOUCH_BEGAN`"),
        ("cc", "cc.EventListenerMouse", "- 51 `EVENT_MOUSE_SCROLL`"),
        ("cc", "cc.TableView", "- 8 `TABLEVIEW_NUMS_OF_CELLS`"),
        ("ccui", "ccui.Widget", "calls `listener(sender: ccui.Widget, kind: integer)`"),
        ("ccui", "ccui.Widget", "- 2 `ENDED`"),
        # Hand-written in place of a generated form that drops the callback.
        ("ccui", "ccui.Slider", "- 0 `PERCENT_CHANGED`"),
        ("ccui", "ccui.Slider", "- 2 `BALL_UP`"),
        ("ccui", "ccui.TextField", "- 2 `INSERT_TEXT`"),
        ("ccui", "ccui.TextField", "- 3 `DELETE_BACKWARD`"),
        ("ccui", "ccui.ListView", "- 1 `ON_SELECTED_ITEM_END`"),
        ("ccui", "ccui.CheckBox", "- 0 `SELECTED`"),
        ("ccui", "ccui.PageView", "- 0 `TURNING`"),
        ("ccui", "ccui.ScrollView", "- 4 `SCROLLING`"),
        # Arguments that take an enumeration's numbers link to its table.
        ("ccui", "ccui.ScrollView", "- `direction`: a number of [Scroll directions"),
        ("ccui", "ccui.Layout", "- `type`: a number of [Background colour types"),
        ("ccui", "ccui.Button", "- `type`: a number of [Texture types"),
        ("ccui", "ccui.ImageView", "- `type`: a number of [Texture types"),
        ("ccui", "ccui.RichElementText", "- `flags`: a number of [Text flags"),
        ("ccui", "ccui.Layout", "- `type`: a number of [Layout types"),
        ("ccui", "ccui.ListView", "- `gravity`: a number of [List gravities"),
        ("ccui", "ccui.ListView", "- `type`: a number of [Magnetic types"),
        ("ccui", "ccui.LoadingBar", "- `direction`: a number of [Loading bar directions"),
        ("ccui", "ccui.EditBox", "- `mode`: a number of [Edit box input modes"),
        ("ccui", "ccui.Text", "- `alignment`: a number of [Horizontal text alignments"),
        ("cc", "cc.Label", "- `overflow`: a number of [Label overflow modes"),
        # A functional conversion (stage2d::TextVAlignment(vAlignment)) links as a cast does.
        ("cc", "cc.Label", "- `vAlignment`: a number of [Vertical text alignments"),
        ("cc", "cc.ScrollView", "- `direction`: a number of [cc.ScrollView directions"),
        ("cc", "cc.TransitionFlipX", "- `orientation`: a number of [Flip orientations"),
        # Plain integer arguments that ENUMS names: the tile maps' orientations.
        ("cc", "cc.TMXTiledMap", "- `orientation`: a number of [Map orientations"),
        ("ccexp", "ccexp.TMXTiledMap", "- `orientation`: a number of [Map orientations"),
        ("cc", "cc.TMXMapInfo", "- `axis`: a number of [Stagger axes"),
        ("cc", "cc.XMLHttpRequest", "- 4 `JSON`: response is the body's text once done, not a table"),
        ("cc", "cc.XMLHttpRequest", "- 1 `ARRAY_BUFFER`: response is a table of the body's bytes"),
        ("cc", "cc.XMLHttpRequest", "so \"json\" or \"arraybuffer\" means 0"),
        # The status line after the protocol, as the request keeps it.
        ("cc", "cc.XMLHttpRequest", "the code and its text (\"200 OK\")"),
        # Every end of an edit sends "return" after "ended", not only Return.
        ("ccui", "ccui.EditBox", "\"return\" right after every \"ended\", however the editing ended"),
        # Notes a newcomer needs: volume ranges, when a saved picture exists.
        ("ccexp", "ccexp.AudioEngine", "`volume` is 0 (silent) to 1 (full, when left out)"),
        ("cc", "cc.SimpleAudioEngine", "`volume` is 0 (silent) to 1 (full)"),
        ("cc", "cc.RenderTexture", "the file exists only from the next frame on"),
        ("sp", "sp.SkeletonAnimation", "which is JSON too"),
    ]
    for module, lua, text in known:
        body = section(pages[module], lua)
        check(body is not None and text in body, f"{lua} on {module}.md lacks {text}")
    check("`position:makeMove(move: integer) -> false | true, status`" in pages["Xiangqi"],
          "the Xiangqi position's methods lack their arguments")
    check("- `release_print`" in pages["_G"], "release_print is not among the global functions")
    forms_name_their_entries(pages, classes)
    rows = function_entry(pages["cc"], "cc.Menu", "alignItemsInRows") or ""
    check("`obj:alignItemsInRows(" in rows and "alignItemsInColumns(" not in rows,
          f"cc.Menu's alignItemsInRows shows another function's form:\n{rows}")
    reading = section(pages["README"], "Reading an entry") or ""
    # A constructor called with a dot fails or drops its first argument: every form shows the colon.
    check("`cc.Node:new() -> " in (section(pages["cc"], "cc.Node") or ""),
          "cc.Node's constructor is not shown as cc.Node:new()")
    dotted = sorted({match for name, page in pages.items() if name != "README"
                     for match in re.findall(r"`(\w+(?:\.\w+)+\.new)\(", page)})
    check(not dotted, f"constructors shown with a dot call: {dotted[:5]}")
    check("called with a colon" in reading, "the index does not say class functions take a colon")
    # Two readings a newcomer meets on every page and in every error.
    check("- `-> constructed`: " in reading, "the index does not explain '-> constructed'")
    check("\"2, was expecting 2\" elsewhere means that no form of two arguments accepts" in reading,
          "the index does not explain a wrong-count message whose counts agree")
    player_functions_described(pages)
    for kind in ("`function (not used)`", "`(no value fits)`"):
        check(f"- {kind}: " in reading, f"the index does not explain the argument kind {kind}")
    for module in ("ccui",):
        check("function (not used)" not in (section(pages[module], "ccui.Slider") or ""),
              "the Slider's listener reads as a dropped callback")

    # The key codes as the desktop gives them: Return is KEY_ENTER, the
    # keypad's Enter KEY_KP_ENTER, and no key gives KEY_RETURN.
    constants = pages.get("constants", "")
    for row in ("| 164 | `KEY_ENTER` | Return |", "| 35 | `KEY_KP_ENTER` | keypad Enter |",
                "| 10 | `KEY_RETURN` | — |", "| 124 | `KEY_A` | A |", "| 149 | `KEY_Z` | Z |",
                "| 26 | `KEY_LEFT_ARROW` | Left |", "| 2 | `SHOW_ALL` |"):
        check(row in constants, f"constants.md lacks the row {row}")
    # The scroll and table views take their handler kinds counted from SCROLLVIEW_SCROLL: each kind says its offset.
    for row in ("| 21 | `SCROLLVIEW_SCROLL` | a `cc.ScrollView` or `cc.TableView` scrolled: offset 0 |",
                "| 23 | `TABLECELL_TOUCHED` | a `cc.TableView` cell was tapped: offset 2 |",
                "| 29 | `TABLEVIEW_NUMS_OF_CELLS` | the table asks its number of cells: offset 8 |"):
        check(row in constants, f"constants.md lacks the row {row}")
    # The numbers a ccui game and a request need, each table under its heading.
    for title, rows in (("Scroll directions", ("| 1 | `VERTICAL` |", "| 2 | `HORIZONTAL` |")),
                        ("Background colour types", ("| 0 | `NONE` |", "| 1 | `SOLID` |", "| 2 | `GRADIENT` |")),
                        ("Texture types", ("| 0 | `LOCAL` |", "| 1 | `PLIST` |")),
                        ("Text flags", ("| 2 | `BOLD_FLAG` |", "| 128 | `GLOW_FLAG` |")),
                        ("XMLHttpRequest response types", ("| 1 | `ARRAY_BUFFER` | a table of the body's bytes",
                                                           "| 4 | `JSON` | the body's text")),
                        ("Layout types", ("| 1 | `VERTICAL` |", "| 3 | `RELATIVE` |")),
                        ("List gravities", ("| 2 | `CENTER_HORIZONTAL` |", "| 5 | `CENTER_VERTICAL` |")),
                        ("Magnetic types", ("| 1 | `CENTER` |",)),
                        ("Label overflow modes", ("| 2 | `SHRINK` |",)),
                        # The extension's scroll view counts its directions from NONE = -1.
                        ("cc.ScrollView directions", ("| -1 | `NONE` |", "| 0 | `HORIZONTAL` |")),
                        ("Flip orientations", ("| 0 | `UP_OVER` |", "| 1 | `DOWN_OVER` |")),
                        ("Map orientations", ("| 0 | `TMXOrientationOrtho` |", "| 2 | `TMXOrientationIso` |",
                                              "| 3 | `TMXOrientationStaggered` |"))):
        heading = next((line[3:] for line in constants.splitlines() if line.startswith(f"## {title}")), None)
        body = section(constants, heading) if heading else None
        for row in rows:
            check(body is not None and row in body, f"constants.md's {title} lack the row {row}")
    # The modules require loads: the JSON library the player adds is described in the index.
    index = pages["README"]
    check('- `require("cjson")`\n  - `cjson.decode(text: string) -> value`' in index,
          "the index does not describe the cjson module")
    check("`socket`" in section(index, "Modules loaded with require") if section(index, "Modules loaded with require")
          else False, "the index does not list the preloaded modules")
    # Every header the constants come from makes the build write the pages again.
    with open(os.path.join(SOURCE, "cmake", "ScriptReference.cmake"), encoding="utf-8") as file:
        cmake = file.read()
    for key, enumeration in apiref.ENUMS.items():
        check(enumeration.header in cmake or enumeration.header.startswith(("engine/scripting/", "game/", "app/")),
              f"cmake/ScriptReference.cmake does not depend on {enumeration.header} ({key})")
    check(len(re.findall(r"^\| \d+ \| `KEY_", constants, re.M)) == 166, "constants.md does not list every key code")
    enumeration_arguments(pages)

    # What a newcomer calls first is described.
    undescribed = undescribed_functions(pages)
    for call in sorted(called_functions(), key=str):
        for entry in matching(call, undescribed):
            check(False, f"{entry} is called by the sample or the README and reads 'arguments not described'")


def player_functions_described(pages):
    """Every function the player registers beyond the runner's state (the OSNative table's entries, the
    globals it adds with lua_register) has its entry with a call form on player.md, which the index links."""
    registered = []
    with open(os.path.join(SOURCE, "app", "services", "OSNative.cpp"), encoding="utf-8") as file:
        table = re.search(r"kFunctions\[\] = \{(.*?)\n\};", file.read(), re.S)
    check(table is not None, "OSNative.cpp has no kFunctions table")
    registered += [f"OSNative.{name}" for name in re.findall(r'\{"(\w+)",', table.group(1) if table else "")]
    with open(os.path.join(SOURCE, "app", "shell", "NativeModuleRegistration.cpp"), encoding="utf-8") as file:
        registered += re.findall(r'^\s*lua_register\(L, "(\w+)"', file.read(), re.M)
    check(len(registered) >= 31, f"only {len(registered)} functions of the player found: {registered}")
    page = pages.get("player", "")
    check("[player](player.md)" in pages["README"], "the index does not link player.md")
    for name in registered:
        table, _, function = name.rpartition(".")
        body = section(page, table or "Functions") or ""
        entry = re.search(rf"^- `{re.escape(function)}` — hand-written\n  - `{re.escape(name)}\(", body, re.M)
        check(entry is not None, f"player.md has no entry with a call form for {name}")


def enumeration_arguments(pages):
    """Every argument the descriptions convert to an engine enumeration has its table on the constants page,
    with a meaning for each number, and links to it from its function; the list comes from the descriptions
    and the engine's headers, so a new binding with such an argument fails here until its table exists."""
    descriptions = bindgen.read_descriptions(sorted(glob.glob(os.path.join(
        SOURCE, "engine", "scripting", "bindings", "descriptions", "*.binding"))))
    engine = apiref.engine_enumerations(SOURCE)
    for missing in apiref.untabulated_arguments(descriptions, engine):
        check(False, f"{missing} takes an enumeration's numbers that constants.md does not tabulate "
                     "(add it to apiref.ENUMS)")
    # The reading of the headers misses no enumeration: a static_cast to an engine type that is no pointer
    # can only be to one.
    for description in descriptions:
        for cls in description.classes:
            for function in cls.functions:
                for form in function.forms:
                    for native in re.findall(r"static_cast<\s*stage2d::([\w:]+)\s*>", form.expression or ""):
                        check(native in engine, f"{cls.lua}:{function.name} converts to stage2d::{native}, "
                                                "which the reading of the engine's headers does not find")
    for key, enumeration in apiref.ENUMS.items():
        if enumeration.native:
            found = engine.get(enumeration.native)
            check(found == (enumeration.header, enumeration.owner, enumeration.name),
                  f"apiref.ENUMS[{key!r}] reads {enumeration.header} ({enumeration.owner}::{enumeration.name}); "
                  f"the engine declares {enumeration.native} as {found}")

    arguments = apiref.enum_typed_arguments(descriptions, engine)
    check(len({native for _, _, _, native in arguments}) >= 40, f"only {len(arguments)} enumeration arguments found")
    by_native = {enumeration.native: enumeration for enumeration in apiref.ENUMS.values() if enumeration.native}
    linked = 0
    for lua, function, argument, native in arguments:
        entry = function_entry(pages.get(lua.split(".")[0], ""), lua, function)
        if entry is None or "— hand-written" in entry.splitlines()[0]:
            continue  # not registered, or described by the block of its hand-written replacement
        title = by_native[native].title if native in by_native else native
        link = f"- `{argument}`: a number of [{title}](constants.md#{apiref.anchor(title)})"
        check(link in entry, f"{lua}:{function} does not link {argument} to its table:\n{entry}")
        linked += 1
    check(linked >= 100, f"only {linked} enumeration arguments were found on the pages")

    # Each number an argument takes says what it does.
    constants = pages.get("constants", "")
    for key, enumeration in apiref.ENUMS.items():
        if key == "KeyCode" or not (enumeration.native or enumeration.arguments):
            continue  # key codes list the desktop keys that give them
        body = section(constants, enumeration.title) or ""
        rows = re.findall(r"^\| (-?\d+) \| `(\w+)` \|(.*)\|$", body, re.M)
        check(rows, f"constants.md has no table {enumeration.title}")
        for number, name, note in rows:
            check(note.strip(), f"constants.md: {enumeration.title} gives no meaning for {number} `{name}`")
    # Links into the constants page land on a heading.
    headings = {apiref.anchor(line[3:]) for line in constants.splitlines() if line.startswith("## ")}
    for name, page in pages.items():
        prefix = "" if name == "constants" else "constants.md"
        for target in re.findall(rf"\]\({re.escape(prefix)}#([\w-]+)\)", page):
            check(target in headings, f"{name}.md links to constants.md#{target}, which no heading has")


def forms_name_their_entries(pages, classes):
    """Every call form on a module page calls the function of its own entry, on its own class (or module, or
    nothing for a global): a form written once for several functions must not show under the others with
    the first one's class or name. The class comes from the section's heading and the function from the
    entry's name, as the generator wrote them; a receiver that names a class or module of the live state must
    be the entry's own, while "obj" and a variable ("position") fit any entry."""
    known = set(classes) | {name for name in pages if name not in ("README", "constants")}
    checked = 0
    for page_name, page in pages.items():
        if page_name in ("README", "constants"):
            continue
        heading, entry = None, None
        for line in page.splitlines():
            if line.startswith("## "):
                heading, entry = line[3:].strip(), None
                continue
            head = re.match(r"- `([^`]+)`(?: — |$)", line)
            if head:
                entry = head.group(1)
                continue
            form = re.fullmatch(r"  - `(.+)`", line)
            callee = apiref.CALLEE.match(form.group(1)) if form and entry else None
            if callee is None:
                continue
            if heading == "Functions" or heading.startswith("Objects with the metatable "):
                owner, function = apiref.split_function(entry)
            else:
                owner, function = heading, entry
            receiver = callee.group("receiver")
            where = f"{page_name}.md: {owner + ' ' if owner else ''}{function}"
            check(callee.group("function") == function, f"{where} shows the form `{form.group(1)}`")
            check(receiver not in known or receiver == owner, f"{where} shows the form `{form.group(1)}`")
            check(receiver is not None or not owner, f"{where} shows the form `{form.group(1)}`")
            checked += 1
    check(checked > 3000, f"only {checked} call forms found on the pages")


def function_entry(page, lua, name):
    """A function's entry in its class's section: from "- `NAME` —" to the next entry."""
    body = section(page, lua)
    start = body.find(f"\n- `{name}` — ") if body else -1
    if start < 0:
        return None
    end = body.find("\n- `", start + 1)
    return body[start + 1:end if end >= 0 else len(body)]


def undescribed_functions(pages):
    """(class or None, name) of every function the pages list without a description."""
    found = set()
    for page in pages.values():
        heading = None
        for line in page.splitlines():
            if line.startswith("## "):
                heading = line[3:].strip()
            described = re.match(r"- `([^`]+)` — (hand-written; )?arguments not described", line)
            if described:
                found.add((heading if described.group(2) else None, described.group(1)))
    return found


LUA_MODULES = ("cc", "ccui", "ccexp", "sp")


def called_functions():
    """The calls of the sample's scripts and the Lua blocks of the README and docs/:
    ("static", class, name), ("method", None, name), ("module", module, name), ("global", None, name)."""
    texts = []
    for path in glob.glob(os.path.join(SOURCE, "samples", "xiangqi", "src", "**", "*.lua"), recursive=True):
        with open(path, encoding="utf-8") as file:
            texts.append(file.read())
    for path in [os.path.join(SOURCE, "README.md")] + glob.glob(os.path.join(SOURCE, "docs", "*.md")):
        with open(path, encoding="utf-8") as file:
            texts += re.findall(r"```lua\n(.*?)```", file.read(), re.S)
    calls = set()
    for text in texts:
        text = re.sub(r"--[^\n]*", "", text)
        text = re.sub(r'"(?:[^"\\\n]|\\.)*"', '""', text)
        for found in re.finditer(r"([A-Za-z_][\w.]*)?([:.])([A-Za-z_]\w*)\s*\(", text):
            receiver, separator, name = found.groups()
            receiver = receiver or ""
            if separator == ":" and receiver.split(".")[0] in LUA_MODULES and receiver.count(".") == 1:
                calls.add(("static", receiver, name))
            elif separator == ":":
                calls.add(("method", None, name))
            elif receiver:
                calls.add(("module", receiver.split(".")[-1], name))
        for found in re.finditer(r"(?<![\w.:])([A-Za-z_]\w*)\s*\(", text):
            calls.add(("global", None, found.group(1)))
    return calls


def matching(call, undescribed):
    kind, owner, name = call
    if kind == "static":
        return [f"{cls}:{n}" for cls, n in undescribed if cls == owner and n == name]
    if kind == "method":
        return [f"{cls}:{n}" if cls else n for cls, n in undescribed
                if (cls is not None and n == name) or (cls is None and n.endswith(":" + name))]
    if kind == "module":
        return [n for cls, n in undescribed if cls is None and n == f"{owner}.{name}"]
    return [n for cls, n in undescribed if cls is None and n == name]


DESCRIPTION = """
class Thing
  lua      cc.Thing
  native   stage2d::Thing
  base     -
  ref      no

method setSize -> self ; expect 2
  note Sizes are points.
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
        ("-> self`\n  - Sizes are points.", "a description's note under its function"),
    ]
    for text, what in cases:
        check(text in thing, f"merge: {what} missing ({text}) in:\n{thing}")
    ghost = "\n".join(apiref.class_page("cc.Ghost", reference.modules["cc"]["classes"]["cc.Ghost"]))
    check("`obj:boo() -> boolean`" in ghost, "merge: a described class the state lacks keeps its functions")
    check("- `game.start`" in apiref.module_page("game", reference.modules["game"]), "merge: a module function")


HEADER = """
enum class Outside : int32_t { WRONG = 7 };
class Knob {
public:
    // Numbers scripts receive.
    enum class EventType : int32_t {
        TURNED = 0,  // by hand
        PRESSED,
        /* a gap */ RELEASED = 5,
        GONE,
    };
};
class Lamp {
    enum : uint32_t { DIM = 1 << 0, BRIGHT = 1u << 3, BOTH = DIM | BRIGHT };
    enum Mode : int { OFF = 0, ON = 4 };
};
"""

LAMP = """
class Lamp
  lua      cc.Lamp
  native   stage2d::Lamp
  base     -
  ref      no

method turn -> self ; expect 1
  (int kind) = self->turn(static_cast<stage2d::Knob::EventType>(kind))

method light -> self ; expect 1
  (uint32 bits)

method plain -> self ; expect 1
  (int kind) = self->plain(static_cast<stage2d::Other::EventType>(kind))
"""

SOURCE_BLOCKS = """
int unrelated();  // @script is not at the start of this comment
// @script cc.Thing:hook
// @script cc.Thing:setSize
//   obj:hook(listener: function)
//   calls listener(sender: cc.Thing, kind: integer)
//   kinds Knob::EventType
//     PRESSED: the knob went down
//     RELEASED: it came up
//   other:call(x) reads as a note, not as a form of hook,
//   and a wrapped note joins its first line.
int hook(lua_State* L) {
// @script cc.Thing:extra
//   obj:extra(kind: integer)
//   kinds Knob::EventType from PRESSED
//     GONE: the knob went
// @script game.start
//   game.start() -> boolean
//   game.start(first: string, second: string,
//       third: string) -> boolean
"""


def blocks():
    enums = {"Knob::EventType": apiref.parse_enum(HEADER, "Knob", "EventType")}
    check(enums["Knob::EventType"] == [("TURNED", 0, "by hand"), ("PRESSED", 1, ""), ("RELEASED", 5, ""),
                                       ("GONE", 6, "")], f"an enumeration's numbers: {enums['Knob::EventType']}")
    apiref.ENUMS.setdefault("Knob::EventType", apiref.Enumeration("knob.h", "Knob", "EventType", "Knob events",
                                                                  native="Knob::EventType"))
    parsed = apiref.parse_blocks(SOURCE_BLOCKS, "knob.cpp")
    for block in parsed:
        apiref.check_block(block, enums)
    described = {name: block for block in parsed for name in block.names}
    check(sorted(described) == ["cc.Thing:extra", "cc.Thing:hook", "cc.Thing:setSize", "game.start"],
          f"the blocks' names: {sorted(described)}")

    reference = apiref.Reference(described, enums)
    apiref.read_described([bindgen.parse_description(DESCRIPTION, "Thing.binding")], reference)
    apiref.read_live(DUMP, reference)
    thing = "\n".join(apiref.class_page("cc.Thing", reference.modules["cc"]["classes"]["cc.Thing"], described, enums))
    cases = [
        ("- `hook` — hand-written\n  - `obj:hook(listener: function)`", "a block's form"),
        ("  - calls `listener(sender: cc.Thing, kind: integer)`", "the call a callback receives"),
        ("    - 1 `PRESSED`: the knob went down\n    - 5 `RELEASED`: it came up\n", "numbers from the header"),
        ("  - other:call(x) reads as a note, not as a form of hook, and a wrapped note joins its first line.",
         "a note"),
        ("- `setSize` — hand-written\n  - `obj:setSize(listener: function)`", "a block in place of a generated form"),
        ("    - 5 `GONE`: the knob went", "numbers counted from an enumerator"),
    ]
    for text, what in cases:
        check(text in thing, f"blocks: {what} missing ({text!r}) in:\n{thing}")
    check("TURNED" not in thing, "blocks: an enumerator without a meaning shown where others have one")
    check("- `game.start`\n  - `game.start() -> boolean`" in apiref.module_page("game", reference.modules["game"],
                                                                                 described, enums),
          "blocks: a module function's form")
    check("  - `game.start(first: string, second: string, third: string) -> boolean`" in
          apiref.module_page("game", reference.modules["game"], described, enums), "blocks: a form wrapped over lines")
    check(apiref.stale_blocks(reference) == [], f"blocks: stale {apiref.stale_blocks(reference)}")
    # One block for two functions with a form each: each entry shows its own form, and the shared note.
    shared = apiref.parse_blocks("// @script cc.Thing:rows cc.Thing:columns\n//   obj:columns(count: integer)\n"
                                 "//   obj:rows(count: integer)\n//   Both lay items out.\n", "menu.cpp")[0]
    for name, other in (("rows", "columns"), ("columns", "rows")):
        entry = "\n".join(apiref.function_lines("cc.Thing", name, None, shared, enums))
        check(f"`obj:{name}(count: integer)`" in entry and f"obj:{other}(" not in entry
              and "Both lay items out." in entry, f"blocks: a shared block's entry for {name}:\n{entry}")
    # One form for functions of two classes: each entry shows it under its own class and name.
    shared = apiref.parse_blocks("// @script cc.Thing:create cc.Other:create cc.Other:make\n"
                                 "//   cc.Thing:create(size: integer) -> object\n"
                                 "//   cc.Thing:create() -> object\n"
                                 "// @script cc.Thing:hook cc.Thing:unhook\n//   obj:hook(kind: integer)\n", "twin.cpp")
    for block, full, expected in ((shared[0], "cc.Thing:create", "cc.Thing:create(size: integer) -> object"),
                                  (shared[0], "cc.Other:create", "cc.Other:create(size: integer) -> object"),
                                  (shared[0], "cc.Other:create", "cc.Other:create() -> object"),
                                  (shared[0], "cc.Other:make", "cc.Other:make(size: integer) -> object"),
                                  (shared[1], "cc.Thing:unhook", "obj:unhook(kind: integer)")):
        lua, name = apiref.split_function(full)
        entry = "\n".join(apiref.function_lines(lua, name, None, block, enums))
        check(f"  - `{expected}`" in entry and entry.count("  - `") == len(apiref.forms_of(block, full)),
              f"blocks: the entry of {full} lacks `{expected}`:\n{entry}")
        check("cc.Thing:" not in entry or lua == "cc.Thing", f"blocks: {full} shows another class's form:\n{entry}")
    reference.blocks["cc.Thing:renamed"] = parsed[0]
    check(any("cc.Thing:renamed" in stale for stale in apiref.stale_blocks(reference)),
          "blocks: a block of a function no state registers is not reported")

    faults = [
        ("// @script cc.Thing:hook\n//   obj:hook(k: integer)\n//   kinds Knob::EventType\n//     SPUN: no\n",
         "has no SPUN"),
        ("// @script cc.Thing:hook\n//   Only a note.\n", "has no call form"),
        ("// @script cc.Thing:hook\n//   obj:hook()\n//   kinds Dial::EventType\n", "no enumeration"),
        ("// @script cc.Thing:hook\n//   obj:hook()\n//   kinds Knob::EventType from SPUN\n", "has no SPUN"),
    ]
    for text, message in faults:
        try:
            for block in apiref.parse_blocks(text, "bad.cpp"):
                apiref.check_block(block, enums)
            check(False, f"blocks: no error for {text!r}")
        except apiref.ScriptSourceError as error:
            check(message in str(error) and "bad.cpp:1" in str(error), f"blocks: {error} for {text!r}")
    with tempfile.TemporaryDirectory(prefix="apiref-test-") as tree:
        folder = os.path.join(tree, "engine", "scripting")
        os.makedirs(folder)
        for name in ("one.cpp", "two.cpp"):
            with open(os.path.join(folder, name), "w", encoding="utf-8") as file:
                file.write("// @script cc.Thing:hook\n//   obj:hook()\n")
        try:
            apiref.read_blocks(tree, enums)
            check(False, "blocks: a function described twice is not reported")
        except apiref.ScriptSourceError as error:
            check("one.cpp:1" in str(error) and "two.cpp:1" in str(error), f"blocks: {error}")
    # The player's own functions: an "@player" block is no stale block, but one of a function the player
    # does not register, and a registered function without one, are reported.
    player = {name: block for block in apiref.parse_blocks(
        "// @player Pad.shake Beep\n//   Pad.shake(seconds: number)\n//   Beep(text: string)\n", "pad.cpp")
        for name in block.names}
    kept = {name: block for name, block in described.items() if name != "cc.Thing:renamed"}
    reference = apiref.Reference(dict(kept, **player), enums)
    apiref.read_described([bindgen.parse_description(DESCRIPTION, "Thing.binding")], reference)
    apiref.read_live(DUMP, reference)
    check(apiref.stale_blocks(reference) == [], f"player blocks: taken for stale {apiref.stale_blocks(reference)}")
    for registered, expected in ((["Pad.shake", "Beep"], []),
                                 (["Pad.shake", "Beep", "Pad.rumble"], ["Pad.rumble: registered by the player"]),
                                 (["Pad.shake"], ["pad.cpp:1: Beep is not registered by the player"])):
        problems = apiref.player_problems(reference, registered)
        check(len(problems) == len(expected) and all(p.startswith(e) for p, e in zip(problems, expected)),
              f"player blocks: {registered} gave {problems}")
    page = apiref.player_page(reference, ["Beep", "Pad.shake"])
    for text in ("## Functions\n\n- `Beep` — hand-written\n  - `Beep(text: string)`",
                 "## Pad\n\n- `shake` — hand-written\n  - `Pad.shake(seconds: number)`"):
        check(text in page, f"player blocks: the page lacks {text!r}:\n{page}")
    try:
        apiref.parse_enum(HEADER, "Knob", "Missing")
        check(False, "blocks: a missing enumeration is not reported")
    except apiref.ScriptSourceError:
        pass


def enumerations():
    """Unnamed and plain enumerations with computed values, and the arguments that link to a table."""
    check(apiref.parse_enum(HEADER, "Lamp", "") == [("DIM", 1, ""), ("BRIGHT", 8, ""), ("BOTH", 9, "")],
          f"an unnamed enumeration of bits: {apiref.parse_enum(HEADER, 'Lamp', '')}")
    check(apiref.parse_enum(HEADER, "Lamp", "Mode") == [("OFF", 0, ""), ("ON", 4, "")],
          f"a plain enumeration: {apiref.parse_enum(HEADER, 'Lamp', 'Mode')}")
    for value in ("sizeof(int)", "2 > 1", "f()"):
        try:
            apiref.parse_enum(f"enum class Odd {{ A = {value} }};", None, "Odd")
            check(False, f"enumerations: the value {value!r} is read")
        except apiref.ScriptSourceError as error:
            check("cannot read the value" in str(error), f"enumerations: {error}")

    apiref.ENUMS.setdefault("Knob::EventType", apiref.Enumeration("knob.h", "Knob", "EventType", "Knob events",
                                                                  native="Knob::EventType"))
    apiref.ENUMS.setdefault("Lamp", apiref.Enumeration("lamp.h", "Lamp", "", "Lamp bits",
                                                       arguments=(("cc.Lamp:light", "bits"),)))
    reference = apiref.Reference()
    apiref.read_described([bindgen.parse_description(LAMP, "Lamp.binding")], reference)
    lamp = "\n".join(apiref.class_page("cc.Lamp", reference.modules["cc"]["classes"]["cc.Lamp"]))
    check("- `kind`: a number of [Knob events](constants.md#knob-events)" in lamp,
          f"enumerations: a converted argument does not link to its table:\n{lamp}")
    check("- `bits`: a number of [Lamp bits](constants.md#lamp-bits)" in lamp,
          f"enumerations: an argument named in ENUMS does not link to its table:\n{lamp}")
    check(lamp.count("a number of") == 2, f"enumerations: an argument of an untabulated enumeration links:\n{lamp}")


DIAL_HEADER = """
namespace stage2d {
enum class Tone : int { LOW = 0, HIGH };
namespace ui {
class Dial : public Widget, public Protocol<int> {
public:
    enum class Mode : int32_t {
        FINE = 0,
        COARSE,  // big steps
    };
    struct Inner { enum Side { NEAR, FAR }; };
    void turn() { if (_mode == Mode::FINE) { _label = "}"; } }
};
}  // namespace ui
}  // namespace stage2d
"""

KNOB_HEADER = """
namespace stage2d::ui {
class Knob {
public:
    using Mode = Dial::Mode;  // an alias in another header
    using Name = std::string;
};
}  // namespace stage2d::ui
"""

DIAL = """
class Dial
  lua      cc.Dial
  native   stage2d::ui::Dial
  base     -
  ref      no

method setMode -> self ; expect 1
  (int mode) = self->setMode(static_cast<stage2d::ui::Knob::Mode>(mode))

method setTone -> self ; expect 1
  (int tone) = self->setTone(stage2d::Tone(tone))

method setSide -> self ; expect 1
  (int side) = self->setSide(static_cast<stage2d::ui::Dial::Inner::Side>(stage2d::lowBits<uint8_t>(side)))

method setSize -> self ; expect 2
  (float width, int height) = self->setSize(static_cast<float>(width), stage2d::Size(width, height))
"""


def engine_enumerations():
    """The enumerations of the engine's headers (namespaces, nested classes, aliases across headers), the
    description arguments converted to them, and a meaning for a number in place of the header's comment."""
    with tempfile.TemporaryDirectory(prefix="apiref-test-") as tree:
        folder = os.path.join(tree, "engine", "ui")
        os.makedirs(folder)
        for name, header in (("Dial.h", DIAL_HEADER), ("Knob.h", KNOB_HEADER)):
            with open(os.path.join(folder, name), "w", encoding="utf-8") as file:
                file.write(header)
        engine = apiref.engine_enumerations(tree)
        expected = {"Tone": ("engine/ui/Dial.h", None, "Tone"), "ui::Dial::Mode": ("engine/ui/Dial.h", "Dial", "Mode"),
                    "ui::Dial::Inner::Side": ("engine/ui/Dial.h", "Inner", "Side"),
                    "ui::Knob::Mode": ("engine/ui/Dial.h", "Dial", "Mode")}
        check(engine == expected, f"engine enumerations: {engine}")

        descriptions = [bindgen.parse_description(DIAL, "Dial.binding")]
        check(apiref.enum_typed_arguments(descriptions, engine) == [
            ("cc.Dial", "setMode", "mode", "ui::Knob::Mode"), ("cc.Dial", "setTone", "tone", "Tone"),
            ("cc.Dial", "setSide", "side", "ui::Dial::Inner::Side")],
            f"engine enumerations: the arguments {apiref.enum_typed_arguments(descriptions, engine)}")
        check(len(apiref.untabulated_arguments(descriptions, engine)) == 3,
              f"engine enumerations: untabulated {apiref.untabulated_arguments(descriptions, engine)}")
        dial = apiref.Enumeration("engine/ui/Dial.h", "Dial", "Mode", "Dial modes", native="ui::Knob::Mode",
                                  meanings={"FINE": "small steps"})
        apiref.ENUMS.setdefault("Dial::Mode", dial)
        check(apiref.untabulated_arguments(descriptions, engine) == [
            "cc.Dial:setTone tone: Tone", "cc.Dial:setSide side: ui::Dial::Inner::Side"],
            f"engine enumerations: a tabulated one is still reported: "
            f"{apiref.untabulated_arguments(descriptions, engine)}")
        reference = apiref.Reference()
        apiref.read_described(descriptions, reference)
        page = "\n".join(apiref.class_page("cc.Dial", reference.modules["cc"]["classes"]["cc.Dial"]))
        check("- `mode`: a number of [Dial modes](constants.md#dial-modes)" in page,
              f"engine enumerations: an argument of an alias does not link to its table:\n{page}")

        enums = apiref.read_enums(tree, {"Dial::Mode": dial})
        constants = apiref.constants_page(tree, enums)
        for row in ("| 0 | `FINE` | small steps |", "| 1 | `COARSE` | big steps |"):
            check(row in constants, f"engine enumerations: constants.md lacks {row}:\n{constants}")
        try:
            apiref.read_enums(tree, {"Dial::Mode": dial._replace(meanings={"FINE": "small", "SPUN": "no"})})
            check(False, "engine enumerations: a meaning for a number the enumeration lacks is not refused")
        except apiref.ScriptSourceError as error:
            check("has no SPUN" in str(error) and "engine/ui/Dial.h" in str(error), f"engine enumerations: {error}")


MODULE_SOURCE = """
// @module lamp
//   lamp.on(level: integer) -> boolean
//   Lights the lamp.
int openLamp(lua_State* L) { return 1; }
void preload(lua_State* L) { lua_setfield(L, -2, "lamp"); }
"""


def modules():
    """A module require loads, described next to the code that registers it."""
    with tempfile.TemporaryDirectory(prefix="apiref-test-") as tree:
        folder = os.path.join(tree, "app")
        os.makedirs(folder)
        with open(os.path.join(folder, "lamp.cpp"), "w", encoding="utf-8") as file:
            file.write(MODULE_SOURCE)
        described = apiref.read_blocks(tree, {})
        check(list(described) == ['require("lamp")'], f"modules: the blocks' names: {list(described)}")
        reference = apiref.Reference(described, {})
        apiref.read_live("preload\tlamp\npreload\tsocket", reference)
        section_text = "\n".join(apiref.modules_section(reference))
        check('- `require("lamp")`\n  - `lamp.on(level: integer) -> boolean`\n  - Lights the lamp.' in section_text,
              f"modules: the described module:\n{section_text}")
        check("not described here: `socket`" in section_text and "`lamp`" not in section_text.split("not described")[1],
              f"modules: the other preloaded modules:\n{section_text}")
        check(apiref.stale_blocks(reference) == [], f"modules: stale {apiref.stale_blocks(reference)}")
        # Named only in comments: the block describes a module this file does not register.
        with open(os.path.join(folder, "lamp.cpp"), "w", encoding="utf-8") as file:
            file.write(MODULE_SOURCE.replace('"lamp"', '"lantern"') + '// require("lamp")\n')
        try:
            apiref.read_blocks(tree, {})
            check(False, "modules: a block of a module its file does not register is not reported")
        except apiref.ScriptSourceError as error:
            check("lamp.cpp:2" in str(error) and 'module "lamp"' in str(error), f"modules: {error}")


def main(folder, luarun):
    built_pages(folder, luarun)
    merge()
    blocks()
    enumerations()
    engine_enumerations()
    modules()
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
