#!/usr/bin/env python3
"""Writes the script API reference: one Markdown page per script module.

usage: apiref.py --luarun STAGE2D_LUARUN --out FOLDER DESCRIPTION...

Two sources are merged. The binding descriptions (read with bindgen.py's own
parser) give every generated function its kind, its argument forms and its
result. The live state gives everything a script really finds: the script
runner (stage2d-luarun, which makes its state as the engine does and opens
every native module) runs a small dump script that lists each module's
classes with their bases and functions, the plain functions of the other
global tables, and the object types that native modules register (such as
the Xiangqi position). Functions that only the live state knows come from the
hand-written registrations: the reference lists them without arguments.

The pages are FOLDER/<module>.md and an index, FOLDER/README.md.
"""

from __future__ import annotations

import argparse
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bindgen  # noqa: E402  (the descriptions' own parser)

# Prints one line per fact, tab-separated:
#   class   MODULE  SCRIPT_TYPE  BASE_OR_-
#   method  SCRIPT_TYPE  NAME
#   function  MODULE  NAME
#   object  NAME  (a registered object type outside the classes)
#   objmethod  NAME  METHOD
DUMP_SCRIPT = r"""
local standard = { _G = true, string = true, table = true, math = true, io = true, os = true,
                   coroutine = true, debug = true, utf8 = true, package = true, arg = true }
local function out(...) io.write(table.concat({ ... }, "\t"), "\n") end
local function functionNames(t)
    local names = {}
    for key, value in pairs(t) do
        if type(key) == "string" and type(value) == "function" and key:sub(1, 2) ~= "__"
           and key:sub(1, 1) ~= "." then
            names[#names + 1] = key
        end
    end
    table.sort(names)
    return names
end
local globals = {}
for name, value in pairs(_G) do
    if type(name) == "string" and type(value) == "table" and not standard[name] then globals[#globals + 1] = name end
end
table.sort(globals)
local seen = {}
for _, module in ipairs(globals) do
    local keys = {}
    for key in pairs(_G[module]) do if type(key) == "string" then keys[#keys + 1] = key end end
    table.sort(keys)
    for _, key in ipairs(keys) do
        local value = _G[module][key]
        local meta = type(value) == "table" and getmetatable(value)
        local classname = type(meta) == "table" and rawget(meta, ".classname")
        if classname and not seen[classname] then
            seen[classname] = true
            local base = getmetatable(meta)
            base = type(base) == "table" and rawget(base, ".classname") or "-"
            out("class", module, classname, base)
            local names = {}
            for _, name in ipairs(functionNames(meta)) do names[name] = true end
            for _, name in ipairs(functionNames(value)) do names[name] = true end
            local sorted = {}
            for name in pairs(names) do sorted[#sorted + 1] = name end
            table.sort(sorted)
            for _, name in ipairs(sorted) do out("method", classname, name) end
        elseif type(value) == "function" then
            out("function", module, key)
        end
    end
end
-- Global functions the engine adds to Lua's own.
local lua = {}
for name in ("assert collectgarbage dofile error getmetatable ipairs load loadfile next pairs pcall print " ..
             "rawequal rawget rawlen rawset require select setmetatable tonumber tostring type xpcall"):gmatch("%S+") do
    lua[name] = true
end
local functions = {}
for name, value in pairs(_G) do
    if type(name) == "string" and type(value) == "function" and not lua[name] then functions[#functions + 1] = name end
end
table.sort(functions)
for _, name in ipairs(functions) do out("function", "_G", name) end
-- Object types of native modules: registry metatables that index themselves.
local registry = debug.getregistry()
local names = {}
for key, value in pairs(registry) do
    if type(key) == "string" and type(value) == "table" and rawget(value, "__index") == value
       and rawget(value, ".classname") == nil and #functionNames(value) > 0 then
        names[#names + 1] = key
    end
end
table.sort(names)
for _, name in ipairs(names) do
    out("object", name)
    for _, method in ipairs(functionNames(registry[name])) do out("objmethod", name, method) end
end
"""

# How an argument kind reads for a script writer.
PLAIN_KINDS = {
    "string": "string", "cstring": "string", "bool": "boolean",
    "int": "integer", "uint32": "integer", "ushort": "integer", "byte": "integer", "long": "integer",
    "ulong": "integer", "ssize": "integer", "number": "number", "float": "number",
    "vec2": "{x, y}", "vec3": "{x, y, z}", "vec4": "{x, y, z, w}", "size": "{width, height}",
    "rect": "{x, y, width, height}", "color3b": "{r, g, b} (0-255)", "color4b": "{r, g, b, a} (0-255)",
    "color4f": "{r, g, b, a} (0-1)", "mat4": "{16 numbers}", "quaternion": "{x, y, z, w}",
    "blendfunc": "{src, dst}", "affinetransform": "{a, b, c, d, tx, ty}", "map": "table",
    "mapintkey": "table (integer keys)", "vector": "array", "strings": "{string, ...}",
    "ints": "{integer, ...}", "floats": "{number, ...}", "ushorts": "{integer, ...}",
    "stringmap": "{string = string}", "fontdefinition": "font table", "ttfconfig": "TTF config table",
    "callback": "function (not used)", "completion": "function (not used)", "never": "(no value fits)",
    "value": "value", "objects": "array of objects",
}


# The game's native modules register their functions by hand; their arguments,
# as the scripts call them. Names absent here are listed without arguments.
NATIVE_SIGNATURES = {
    "Xiangqi.new": "Xiangqi.new() -> position at the start",
    "Xiangqi.loadBook": "Xiangqi.loadBook()  -- reads the opening book xiangqi.dat; call it before Xiangqi.new",
    "XiangqiMetatable:getLight": "position:getLight() -> integer handle (for exeOneMove on a luaproc worker)",
    "XiangqiMetatable:getPieces": "position:getPieces() -> {[square] = piece code}",
    "XiangqiMetatable:isLegalMove": "position:isLegalMove(move: integer) -> boolean",
    "XiangqiMetatable:makeMove": "position:makeMove(move: integer) -> false | true, status code",
    "XiangqiMetatable:getOneMove": "position:getOneMove(level: integer) -> move (0 if none)",
    "EloRate.updateResult": "EloRate.updateResult(ratingA: integer, ratingB: integer, result: integer) -> newA, newB",
    "EloRate.getLevelRank": "EloRate.getLevelRank(rating: integer) -> level 1..10",
}


def kind_text(kind: str) -> str:
    """The script-side reading of an argument or result kind."""
    if kind in PLAIN_KINDS:
        return PLAIN_KINDS[kind]
    parts = kind.split(":")
    if parts[0] in ("object", "owned") and len(parts) >= 2:
        return f"{parts[1]} or nil" if parts[0] == "object" and len(parts) == 3 else parts[1]
    if parts[0] == "present" and len(parts) >= 2:
        return parts[1]
    if parts[0] == "objects" and len(parts) >= 2:
        return "{" + parts[1] + ", ...}"
    if parts[0] == "listed":
        return "array of objects"
    if parts[0] == "out":
        return "nil"
    return kind


def result_text(result: str | None) -> str:
    if result in (None, "", "none"):
        return ""
    if result == "self":
        return " -> self"
    return " -> " + kind_text(result)


def arg_text(arg) -> str:
    """An argument's kind; object kinds name their script type, which the parser keeps in the conversion."""
    if arg.kind in ("object", "present", "objects"):
        for value in vars(arg.meaning).values():
            found = re.search(r'"([A-Za-z_][\w.]*)"', value) if isinstance(value, str) else None
            if found:
                return kind_text(f"{arg.kind}:{found.group(1)}:")
    return kind_text(arg.kind)


def form_text(function, form, call: str) -> str:
    args = ", ".join(f"{arg.name}: {arg_text(arg)}" for arg in form.args)
    return f"`{call}({args}){result_text(form.result or function.result)}`"


class Reference:
    """What the pages show: per module, classes (script type -> record) and plain functions."""

    def __init__(self):
        self.modules = {}

    def module(self, name: str) -> dict:
        return self.modules.setdefault(name, {"classes": {}, "functions": set(), "objects": {}})

    def add_class(self, module: str, lua: str, base: str) -> dict:
        classes = self.module(module)["classes"]
        record = classes.setdefault(lua, {"base": "", "described": {}, "live": set(), "is_live": False})
        if base and base not in ("-", "tolua_commonclass"):
            record["base"] = base
        return record


def read_live(text: str, reference: Reference):
    for line in text.splitlines():
        fields = line.split("\t")
        if fields[0] == "class" and len(fields) == 4:
            module = fields[2].split(".")[0] if "." in fields[2] else fields[1]
            reference.add_class(module, fields[2], fields[3])["is_live"] = True
        elif fields[0] == "method" and len(fields) == 3:
            module = fields[1].split(".")[0] if "." in fields[1] else None
            for candidate in ([module] if module else list(reference.modules)):
                record = reference.module(candidate)["classes"].get(fields[1])
                if record is not None:
                    record["live"].add(fields[2])
                    break
        elif fields[0] == "function" and len(fields) == 3:
            reference.module(fields[1])["functions"].add(fields[2])
        elif fields[0] == "object" and len(fields) == 2:
            reference.module(object_module(reference, fields[1]))["objects"].setdefault(fields[1], set())
        elif fields[0] == "objmethod" and len(fields) == 3:
            objects = reference.module(object_module(reference, fields[1]))["objects"]
            objects.setdefault(fields[1], set()).add(fields[2])


def object_module(reference: Reference, metatable: str) -> str:
    """The module an object type belongs to ("XiangqiMetatable" -> "Xiangqi"), else "objects"."""
    owners = [name for name in reference.modules if metatable.startswith(name) and name != "objects"]
    return max(owners, key=len) if owners else "objects"


def read_described(descriptions: list, reference: Reference):
    for description in descriptions:
        for cls in description.classes:
            module = cls.lua.split(".")[0] if "." in cls.lua else cls.module
            record = reference.add_class(module, cls.lua, cls.base)
            for function in cls.functions:
                record["described"][function.name] = function
            for name in cls.manual:
                record["described"].setdefault(name, None)


def live_dump(luarun: str) -> str:
    with tempfile.TemporaryDirectory(prefix="apiref-") as folder:
        script = os.path.join(folder, "dump.lua")
        with open(script, "w", encoding="utf-8") as file:
            file.write(DUMP_SCRIPT)
        run = subprocess.run([luarun, script], capture_output=True, text=True)
    if run.returncode != 0:
        raise RuntimeError(f"{luarun} failed ({run.returncode}): {run.stderr.strip()[-2000:]}")
    return run.stdout


def function_lines(lua: str, name: str, function) -> list:
    if function is None:
        return [f"- `{name}` — hand-written; arguments not described"]
    if function.kind == "method":
        call, kind = f"obj:{name}", "method"
    elif function.kind == "constructor":
        call, kind = f"{lua}.{name}", "constructor"
    else:
        call, kind = f"{lua}:{name}", "static"
    forms = [form for form in function.forms if form.can_succeed] or function.forms
    head = f"- `{name}` — {kind}" + (", overloaded: the first form that fits is called" if function.overloaded else "")
    return [head] + [f"  - {form_text(function, form, call)}" for form in forms]


def class_page(lua: str, record: dict) -> list:
    lines = [f"## {lua}", ""]
    if record["base"]:
        lines += [f"Base: {record['base']} (its functions apply too).", ""]
    names = set(record["described"]) | record["live"]
    if record["is_live"]:
        # What a script finds: the live names (described ones not registered are left out).
        names = record["live"] | {n for n in record["described"] if n in record["live"]}
    for name in sorted(names):
        described = record["described"].get(name)
        if described is None and name not in record["live"]:
            continue
        lines += function_lines(lua, name, described)
    if not names:
        lines.append("No functions of its own.")
    lines.append("")
    return lines


def module_page(name: str, module: dict) -> str:
    title = "Global functions" if name == "_G" else f"Module `{name}`"
    lines = [f"# {title}", "",
             "Methods are called on an object (`obj:name(...)`), static functions on the class "
             "(`Class:name(...)`). Argument kinds: a table such as `{x, y}` is a table with those fields; "
             "\"X or nil\" accepts nil.", ""]
    if module["functions"]:
        lines += ["## Functions", ""]
        for function in sorted(module["functions"]):
            full = function if name == "_G" else f"{name}.{function}"
            lines.append(f"- `{NATIVE_SIGNATURES.get(full, full)}`")
        lines.append("")
    for lua in sorted(module["classes"]):
        lines += class_page(lua, module["classes"][lua])
    for object_name in sorted(module["objects"]):
        lines += [f"## Objects with the metatable {object_name}", ""]
        lines += [f"- `{NATIVE_SIGNATURES.get(f'{object_name}:{method}', 'obj:' + method)}`"
                  for method in sorted(module["objects"][object_name])]
        lines.append("")
    return "\n".join(lines)


def write_reference(reference: Reference, out: str) -> list:
    os.makedirs(out, exist_ok=True)
    written = []
    for name in sorted(reference.modules):
        module = reference.modules[name]
        if not (module["classes"] or module["functions"] or module["objects"]):
            continue
        bindgen.write_if_changed(os.path.join(out, f"{name}.md"), module_page(name, module))
        written.append(name)
    index = ["# Script API reference", "",
             "Generated at build time from the binding descriptions and the live script state; one page per "
             "module.", ""]
    for name in written:
        module = reference.modules[name]
        index.append(f"- [{name}]({name}.md): {len(module['classes'])} classes, "
                     f"{len(module['functions'])} functions")
    bindgen.write_if_changed(os.path.join(out, "README.md"), "\n".join(index) + "\n")
    return written


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--luarun", required=True, help="the script runner that dumps the live state")
    parser.add_argument("--out", required=True, help="folder for the pages")
    parser.add_argument("descriptions", nargs="+")
    options = parser.parse_args(argv)
    try:
        descriptions = bindgen.read_descriptions(options.descriptions)
        dump = live_dump(options.luarun)
    except (bindgen.DescriptionError, RuntimeError) as error:
        print(f"apiref: {error}", file=sys.stderr)
        return 1
    reference = Reference()
    read_described(descriptions, reference)
    read_live(dump, reference)
    write_reference(reference, options.out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
