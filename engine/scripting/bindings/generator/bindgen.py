#!/usr/bin/env python3
"""Generates the script bindings of engine classes from small descriptions.

A description file (*.binding) declares classes and their bound functions:

    class Properties                      # the class key in module "cc"
      lua      cc.Properties              # script type
      native   stage2d::Properties        # C++ type
      include  foundation/formats/Properties.h
      base     -                          # script base type, "-" for none
      ref      no                         # derives from Ref?

    method getVariable -> cstring ; expect 1
      (string name)                       = self->getVariable(name.c_str())
      (string name, string defaultValue)  = self->getVariable(name.c_str(), defaultValue.c_str())

A function header is `[overloaded] method|static|constructor NAME [-> RESULT]`
followed by `; key value` options: `expect N` (always required: the count the
wrong-count message names), `message TEXT` (the script name in messages) and
`function NAME` (the function name in the invalid-arguments message). Each
indented line is one form: its arguments, an optional `-> RESULT` of its own
and, after `=`, the C++ expression that calls the engine.

Optional class properties: a class outside module "cc" names its module and
the word its function names carry (`module ccexp`, `word experimental`:
"lua_stage2d_experimental_TMXLayer_getTileAt"). `collector auto` gives
the class a collector that deletes the native object through its own type (a
C++ function name may be given instead); a constructor of a class not derived
from Ref needs one: its object is owned by the script and deleted when the
proxy is collected.

Plain functions try the form whose argument count matches, run every
conversion and raise "invalid arguments" when one failed. Overloaded
functions try every matching form in order, stop a form at its first failed
conversion, and report a wrong count when none succeeded. A conversion that
can run script code (a metamethod) runs in protected mode when its form holds
C++ locals with destructors, so that a script error never long-jumps over them.
"""

from __future__ import annotations

import argparse
import dataclasses
import os
import re
import sys

IDENT = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*$")
RESERVED_ARGS = {"self", "L", "S", "i", "argc", "ok", "ret", "raised", "object", "status"}

WRONG_COUNT = {
    "method": "%s has wrong number of arguments: %d, was expecting %d \\n",
    "constructor": "%s has wrong number of arguments: %d, was expecting %d \\n",
    "static": "%s has wrong number of arguments: %d, was expecting %d\\n ",
    "overloaded static": "%s has wrong number of arguments: %d, was expecting %d",
}


class DescriptionError(Exception):
    def __init__(self, path, line, message):
        super().__init__(f"{path}:{line}: {message}")


@dataclasses.dataclass
class ArgKind:
    decl: str  # C++ declaration of the local, "{n}" is the name; "" for none
    convert: str  # conversion call; {n} name, {i} stack index, {s} script name


def _simple(ctype, converter, init=""):
    return ArgKind(f"{ctype} {{n}}{init};", f"{converter}(L, {{i}}, &{{n}}, \"{{s}}\")")


ARG_KINDS = {
    "string": _simple("std::string", "luaval_to_std_string"),
    "bool": _simple("bool", "luaval_to_boolean", " = false"),
    "int": _simple("int", "luaval_to_int32", " = 0"),
    "uint32": _simple("unsigned int", "luaval_to_uint32", " = 0"),
    "ushort": _simple("unsigned short", "luaval_to_ushort", " = 0"),
    "byte": _simple("uint16_t", "luaval_to_uint16", " = 0"),
    "long": _simple("long", "luaval_to_long", " = 0"),
    "ulong": _simple("unsigned long", "luaval_to_ulong", " = 0"),
    "ssize": _simple("ssize_t", "luaval_to_ssize", " = 0"),
    "number": _simple("double", "luaval_to_number", " = 0"),
    "vec2": _simple("stage2d::Vec2", "luaval_to_vec2"),
    "vec3": _simple("stage2d::Vec3", "luaval_to_vec3"),
    "vec4": _simple("stage2d::Vec4", "luaval_to_vec4"),
    "size": _simple("stage2d::Size", "luaval_to_size"),
    "rect": _simple("stage2d::Rect", "luaval_to_rect"),
    "color3b": _simple("stage2d::Color3B", "luaval_to_color3b"),
    "color4b": _simple("stage2d::Color4B", "luaval_to_color4b"),
    "color4f": _simple("stage2d::Color4F", "luaval_to_color4f"),
    "mat4": _simple("stage2d::Mat4", "luaval_to_mat4"),
    "quaternion": _simple("stage2d::Quaternion", "luaval_to_quaternion"),
    "blendfunc": _simple("stage2d::BlendFunc", "luaval_to_blendfunc"),
    "affinetransform": _simple("stage2d::AffineTransform", "luaval_to_affinetransform"),
    "map": _simple("stage2d::ValueMap", "luaval_to_ccvaluemap"),
    "mapintkey": _simple("stage2d::ValueMapIntKey", "luaval_to_ccvaluemapintkey"),
    "vector": _simple("stage2d::ValueVector", "luaval_to_ccvaluevector"),
    "strings": _simple("std::vector<std::string>", "luaval_to_std_vector_string"),
    "ints": _simple("std::vector<int>", "luaval_to_std_vector_int"),
    "floats": _simple("std::vector<float>", "luaval_to_std_vector_float"),
    "ushorts": _simple("std::vector<unsigned short>", "luaval_to_std_vector_ushort"),
    "stringmap": _simple("std::map<std::string, std::string>", "luaval_to_std_map_string_string"),
    # Counted but never read: the engine receives an empty callback.
    "callback": ArgKind("", "true"),
    # A parameter no script value converts to: its form always fails.
    "never": ArgKind("", "false"),
}

# Locals of these kinds have destructors: while one is alive, no Lua error may
# long-jump out of the form.
NONTRIVIAL_KINDS = {"string", "map", "mapintkey", "vector", "strings", "ints", "floats", "ushorts",
                    "stringmap"}
# Conversions that can run script code (metamethods reading fields or
# ".c_instance"), and so raise a script error from inside.
SCRIPT_RUNNING_KINDS = {
    "object", "out", "vec2", "vec3", "vec4", "size", "rect", "color3b", "color4b", "color4f", "mat4",
    "quaternion", "blendfunc", "affinetransform",
}

# Output parameters accept only nil: the script type names no registered class.
OUT_KINDS = {
    "Vec2": ("stage2d::Vec2", "cc.Vec2"),
    "Vec3": ("stage2d::Vec3", "cc.Vec3"),
    "Vec4": ("stage2d::Vec4", "cc.Vec4"),
    "Quaternion": ("stage2d::Quaternion", "cc.Quaternion"),
    "Mat4": ("stage2d::Mat4", "cc.Mat4"),
    "strings": (
        "std::vector<std::string>",
        "std::vector<std::basic_string<char>, std::allocator<std::basic_string<char> > >*",
    ),
}

# Result kinds: how the value of the form's expression reaches the script.
RESULT_PUSH = {
    "bool": "tolua_pushboolean(L, static_cast<bool>({e}));",
    "number": "tolua_pushnumber(L, static_cast<lua_Number>({e}));",
    "string": "stage2d::bindings::pushString(L, {e});",
    "cstring": "tolua_pushstring(L, {e});",
    "vec2": "vec2_to_luaval(L, {e});",
    "vec3": "vec3_to_luaval(L, {e});",
    "size": "size_to_luaval(L, {e});",
    "rect": "rect_to_luaval(L, {e});",
    "color3b": "color3b_to_luaval(L, {e});",
    "color4f": "color4f_to_luaval(L, {e});",
    "mat4": "mat4_to_luaval(L, {e});",
    "affinetransform": "affinetransform_to_luaval(L, {e});",
    "map": "ccvaluemap_to_luaval(L, {e});",
    "vector": "ccvaluevector_to_luaval(L, {e});",
    "strings": "ccvector_std_string_to_luaval(L, {e});",
    "vec4": "vec4_to_luaval(L, {e});",
    "color4b": "color4b_to_luaval(L, {e});",
    "quaternion": "quaternion_to_luaval(L, {e});",
    "blendfunc": "blendfunc_to_luaval(L, {e});",
    "value": "ccvalue_to_luaval(L, {e});",
    # Keyed by the decimal text of each integer key.
    "mapintkey": "ccvaluemapintkey_to_luaval(L, {e});",
    "ints": "ccvector_int_to_luaval(L, {e});",
    "floats": "ccvector_float_to_luaval(L, {e});",
    "ushorts": "ccvector_ushort_to_luaval(L, {e});",
    "stringmap": "std_map_string_string_to_luaval(L, {e});",
    # A dense array of the elements whose class has a script type.
    "objects": "ccvector_to_luaval(L, {e});",
    # The engine call returns nothing: the stack is cut back to argument 1.
    "self": "{e};\n{ind}lua_settop(L, 1);",
    # No script conversion: nothing is pushed, the caller gets its last argument.
    "none": "{e};",
}


@dataclasses.dataclass
class Arg:
    kind: str
    name: str
    ctype: str = ""
    lua_type: str = ""


@dataclasses.dataclass
class Form:
    args: list
    result: str
    expression: str
    line: int


@dataclasses.dataclass
class Function:
    kind: str  # method, static, constructor
    overloaded: bool
    name: str
    result: str | None
    expect: int | None
    message: str | None
    cname: str | None
    forms: list
    line: int


@dataclasses.dataclass
class BoundClass:
    key: str
    line: int
    lua: str = ""
    native: str = ""
    includes: list = dataclasses.field(default_factory=list)
    base: str = ""
    ref: bool | None = None
    module: str = "cc"
    word: str = ""
    collector: str = ""
    source: str = ""
    functions: list = dataclasses.field(default_factory=list)

    @property
    def stem(self) -> str:
        """The class part of C++ names: the module word, then the class key."""
        return f"{self.word}_{self.key}" if self.word else self.key

    @property
    def register_name(self) -> str:
        return f"lua_stage2d_{self.stem}_register"

    def collector_code(self) -> str:
        if not self.collector:
            return "nullptr"
        if self.collector == "auto":
            return f"stage2d::bindings::collect<{self.native}>"
        return self.collector

    def script_name(self, fn: Function) -> str:
        if fn.message:
            return fn.message
        return f"{self.lua}:{self.key if fn.kind == 'constructor' else fn.name}"

    def function_name(self, fn: Function) -> str:
        if fn.cname:
            return fn.cname
        suffix = "constructor" if fn.kind == "constructor" else fn.name
        return f"lua_stage2d_{self.stem}_{suffix}"


def _split_args(text: str) -> list:
    """Splits on commas that are not inside <...> (template arguments)."""
    parts, depth, current = [], 0, ""
    for ch in text:
        if ch == "<":
            depth += 1
        elif ch == ">":
            depth -= 1
        if ch == "," and depth == 0:
            parts.append(current)
            current = ""
        else:
            current += ch
    if current.strip():
        parts.append(current)
    return [p.strip() for p in parts]


def _parse_arg(text: str, path, line) -> Arg:
    pieces = text.rsplit(None, 1)
    if len(pieces) != 2:
        raise DescriptionError(path, line, f"argument '{text}' needs a kind and a name")
    kind, name = pieces
    if not IDENT.match(name) or name in RESERVED_ARGS:
        raise DescriptionError(path, line, f"bad argument name '{name}'")
    if kind.startswith("object:"):
        parts = kind.split(":", 2)
        if len(parts) != 3 or not parts[1] or not parts[2]:
            raise DescriptionError(path, line, f"object argument '{kind}' needs object:LUATYPE:NATIVE")
        return Arg("object", name, ctype=parts[2], lua_type=parts[1])
    if kind.startswith("out:"):
        target = kind[4:]
        if target not in OUT_KINDS:
            raise DescriptionError(path, line, f"unknown output kind '{target}'")
        ctype, lua_type = OUT_KINDS[target]
        return Arg("out", name, ctype=ctype, lua_type=lua_type)
    if kind not in ARG_KINDS:
        raise DescriptionError(path, line, f"unknown argument kind '{kind}'")
    return Arg(kind, name)


def _check_result(result, path, line):
    if result is None:
        return
    if result.startswith("object:") and len(result) > len("object:"):
        return
    if result not in RESULT_PUSH:
        raise DescriptionError(path, line, f"unknown result kind '{result}'")


FUNCTION_HEADER = re.compile(
    r"^(?P<overloaded>overloaded\s+)?(?P<kind>method|static|constructor)\s+(?P<name>\S+)"
    r"(?:\s*->\s*(?P<result>\S+))?(?P<options>(?:\s*;.*)?)$"
)
FORM_LINE = re.compile(r"^\((?P<args>.*?)\)\s*(?:->\s*(?P<result>\S+)\s*)?=\s*(?P<expr>.+)$")
CLASS_KEYS = {"lua", "native", "include", "base", "ref", "module", "word", "collector"}


def parse(text: str, path: str = "<description>") -> list:
    classes: list = []
    current_class: BoundClass | None = None
    current_fn: Function | None = None
    for number, raw in enumerate(text.splitlines(), 1):
        line = raw.split("#", 1)[0].rstrip() if not raw.lstrip().startswith("(") else raw.rstrip()
        if not line.strip():
            continue
        indented = line[0].isspace()
        body = line.strip()
        if not indented:
            current_fn = None
            if body.startswith("class "):
                key = body[6:].strip()
                if not IDENT.match(key):
                    raise DescriptionError(path, number, f"bad class key '{key}'")
                current_class = BoundClass(key=key, line=number)
                classes.append(current_class)
                continue
            match = FUNCTION_HEADER.match(body)
            if not match:
                raise DescriptionError(path, number, f"cannot read '{body}'")
            if current_class is None:
                raise DescriptionError(path, number, "function outside a class")
            options = {}
            for option in filter(None, (o.strip() for o in match["options"].split(";"))):
                key, _, value = option.partition(" ")
                if key not in ("expect", "message", "function") or not value.strip():
                    raise DescriptionError(path, number, f"bad option '{option}'")
                options[key] = value.strip()
            if "expect" not in options or not re.fullmatch(r"-?\d+", options["expect"]):
                raise DescriptionError(path, number, "every function needs 'expect N'")
            _check_result(match["result"], path, number)
            current_fn = Function(
                kind=match["kind"],
                overloaded=bool(match["overloaded"]),
                name=match["name"],
                result=match["result"],
                expect=int(options["expect"]),
                message=options.get("message"),
                cname=options.get("function"),
                forms=[],
                line=number,
            )
            current_class.functions.append(current_fn)
            continue
        # Indented: a class property or a form.
        if current_fn is not None:
            match = FORM_LINE.match(body)
            if not match:
                raise DescriptionError(path, number, f"cannot read form '{body}'")
            args = [_parse_arg(a, path, number) for a in _split_args(match["args"])]
            result = match["result"] or current_fn.result
            if current_fn.kind == "constructor":
                result = "constructed"
            elif result is None:
                raise DescriptionError(path, number, "form without a result kind")
            _check_result(result if result != "constructed" else None, path, number)
            current_fn.forms.append(Form(args, result, match["expr"].strip(), number))
            continue
        if current_class is None:
            raise DescriptionError(path, number, "indented line outside a class")
        key, _, value = body.partition(" ")
        value = value.strip()
        if key not in CLASS_KEYS or not value:
            raise DescriptionError(path, number, f"bad class property '{body}'")
        if key == "include":
            current_class.includes.append(value)
        elif key == "base":
            current_class.base = "" if value == "-" else value
        elif key in ("module", "word") and not IDENT.match(value):
            raise DescriptionError(path, number, f"bad {key} '{value}'")
        elif key == "ref":
            if value not in ("yes", "no"):
                raise DescriptionError(path, number, "ref is 'yes' or 'no'")
            current_class.ref = value == "yes"
        else:
            setattr(current_class, key, value)
    for cls in classes:
        _validate(cls, path)
    return classes


def _validate(cls: BoundClass, path):
    for key in ("lua", "native"):
        if not getattr(cls, key):
            raise DescriptionError(path, cls.line, f"class {cls.key} has no '{key}'")
    if cls.ref is None:
        raise DescriptionError(path, cls.line, f"class {cls.key} must say 'ref yes' or 'ref no'")
    names = set()
    for fn in cls.functions:
        if fn.name in names:
            raise DescriptionError(path, fn.line, f"{fn.name} is registered twice")
        names.add(fn.name)
        if not fn.forms:
            raise DescriptionError(path, fn.line, f"{fn.name} has no form")
        if fn.kind == "constructor" and not cls.ref and not cls.collector:
            raise DescriptionError(
                path, fn.line, "constructors of classes not derived from Ref need a collector "
                "('collector auto'): the script owns their objects")
        if not fn.overloaded:
            counts = [len(f.args) for f in fn.forms]
            if len(set(counts)) != len(counts):
                raise DescriptionError(
                    path, fn.line, f"{fn.name}: two forms take {counts} arguments; "
                    "say 'overloaded' to try them in order")
            if counts != sorted(counts):
                raise DescriptionError(path, fn.line, f"{fn.name}: forms must rise in count")
        for form in fn.forms:
            if form.result == "self" and fn.kind == "constructor":
                raise DescriptionError(path, form.line, "a constructor returns its object")


# ---------------------------------------------------------------------------
# Code generation


def _arg_code(arg: Arg, index, script: str, state: str = "L"):
    if arg.kind == "object":
        decl = f"{arg.ctype}* {arg.name} = nullptr;"
        convert = (f"luaval_to_object<{arg.ctype}>({state}, {index}, \"{arg.lua_type}\", "
                   f"&{arg.name}, \"{script}\")")
    elif arg.kind == "out":
        decl = f"{arg.ctype}* {arg.name} = nullptr;"
        convert = (f"luaval_to_object<{arg.ctype}>({state}, {index}, \"{arg.lua_type}\", "
                   f"&{arg.name})")
    else:
        kind = ARG_KINDS[arg.kind]
        decl = kind.decl.format(n=arg.name)
        convert = kind.convert.format(n=arg.name, i=index, s=script).replace("(L, ", f"({state}, ", 1)
    return decl, convert


def _protected(arg: Arg, index: int, script: str) -> str:
    """The conversion run in protected mode on a copy of the argument."""
    _, convert = _arg_code(arg, "i", script, state="S")
    return (f"stage2d::bindings::protectedConversion(L, {index}, raised, "
            f"[&](lua_State* S, int i) {{ return {convert}; }})")


def _push_code(cls: BoundClass, result: str, expression: str, ind: str) -> str:
    if result == "constructed":
        if not cls.ref:
            # Owned by the script: the class's collector deletes it.
            return (f"auto* object = {expression};\n"
                    f"{ind}if (!object) return stage2d::bindings::kOutOfMemory;\n"
                    f"{ind}tolua_pushusertype(L, static_cast<void*>(object), \"{cls.lua}\");\n"
                    f"{ind}tolua_register_gc(L, lua_gettop(L));")
        return (f"auto* object = {expression};\n"
                f"{ind}if (!object) return stage2d::bindings::kOutOfMemory;\n"
                f"{ind}object->autorelease();\n"
                f"{ind}object_to_luaval(L, \"{cls.lua}\", object);")
    if result.startswith("object:"):
        return f"object_to_luaval(L, \"{result[7:]}\", {expression});"
    return RESULT_PUSH[result].format(e=expression, ind=ind)


def _form_code(cls: BoundClass, fn: Function, form: Form, script: str) -> list:
    ind = "      "
    lines = [f"    if (argc == {len(form.args)}) {{"]
    # A script error raised inside a conversion would long-jump over the
    # form's locals with destructors: such forms run those conversions in
    # protected mode and hand the error on once the locals are gone.
    protect = any(arg.kind in NONTRIVIAL_KINDS for arg in form.args)
    converts, guarded = [], []
    for position, arg in enumerate(form.args):
        decl, convert = _arg_code(arg, position + 2, script)
        if decl:
            lines.append(ind + decl)
        guard = protect and arg.kind in SCRIPT_RUNNING_KINDS
        converts.append(_protected(arg, position + 2, script) if guard else convert)
        guarded.append(guard)
    raised_check = f"{ind}if (raised) return stage2d::bindings::kRaised;"
    if any(guarded):
        lines.append(f"{ind}bool raised = false;")
    if fn.overloaded:
        condition = " && ".join(converts) if converts else "true"
        lines.append(f"{ind}if ({condition}) {{")
        body_ind = ind + "  "
        lines.append(body_ind + _push_code(cls, form.result, form.expression, body_ind))
        lines.append(f"{body_ind}return stage2d::bindings::kPushed;")
        lines.append(f"{ind}}}")
        if any(guarded):
            lines.append(raised_check)
    else:
        if converts:
            lines.append(f"{ind}bool ok = true;")
            for convert, guard in zip(converts, guarded):
                lines.append(f"{ind}ok &= {convert};")
                if guard:
                    lines.append(raised_check)
            lines.append(f"{ind}if (!ok) return stage2d::bindings::kInvalidArguments;")
        lines.append(ind + _push_code(cls, form.result, form.expression, ind))
        lines.append(f"{ind}return stage2d::bindings::kPushed;")
    lines.append("    }")
    return lines


def function_code(cls: BoundClass, fn: Function) -> str:
    script = cls.script_name(fn)
    cname = cls.function_name(fn)
    count_kind = "overloaded static" if fn.kind == "static" and fn.overloaded else fn.kind
    out = [f"int {cname}(lua_State* L) {{"]
    if fn.kind == "method":
        out.append(f"  auto* self = stage2d::bindings::receiver<{cls.native}>(L, \"{cls.lua}\", "
                   f"\"{cname}\");")
    out.append("  const int argc = lua_gettop(L) - 1;")
    # Each form lives in this lambda so that its C++ locals are gone before a
    # Lua error long-jumps out of the function.
    out.append("  const int status = [&]() -> int {")
    for form in fn.forms:
        out.extend(_form_code(cls, fn, form, script))
    out.append("    return stage2d::bindings::kWrongCount;")
    out.append("  }();")
    out.append(f"  return stage2d::bindings::finish(L, status, \"{cname}\", \"{WRONG_COUNT[count_kind]}\", "
               f"\"{script}\", argc, {fn.expect});")
    out.append("}")
    return "\n".join(out)


def register_code(cls: BoundClass) -> str:
    out = [f"int {cls.register_name}(lua_State* L) {{",
           f"  tolua_usertype(L, \"{cls.lua}\");",
           f"  tolua_cclass(L, \"{cls.key}\", \"{cls.lua}\", \"{cls.base}\", {cls.collector_code()});",
           f"  tolua_beginmodule(L, \"{cls.key}\");"]
    for fn in cls.functions:
        out.append(f"  tolua_function(L, \"{fn.name}\", {cls.function_name(fn)});")
    out.append("  tolua_endmodule(L);")
    out.append(f"  luaTypeByTypeInfoName[typeid({cls.native}).name()] = \"{cls.lua}\";")
    out.append(f"  luaTypeByClassName[\"{cls.key}\"] = \"{cls.lua}\";")
    out.append("  return 1;")
    out.append("}")
    return "\n".join(out)


HEADER_NOTE = "// Generated by engine/scripting/bindings/generator/bindgen.py from {src}. Do not edit."


def class_source(classes: list, source_name: str, header_name: str) -> str:
    """One translation unit per description file: the classes it describes."""
    parts = [HEADER_NOTE.format(src=source_name), f"#include \"{header_name}\"",
             "#include \"scripting/bindings/BindingSupport.h\""]
    includes = []
    for cls in classes:
        includes += [inc for inc in cls.includes if inc not in includes]
    parts += [f"#include \"{inc}\"" for inc in includes]
    parts.append("")
    for cls in classes:
        for fn in cls.functions:
            parts.append(function_code(cls, fn))
            parts.append("")
        parts.append(register_code(cls))
        parts.append("")
    return "\n".join(parts)


def header_source(classes: list, module_function: str, sources: list) -> str:
    parts = [HEADER_NOTE.format(src=", ".join(sources)), "#pragma once", "",
             "struct lua_State;", ""]
    for cls in classes:
        for fn in cls.functions:
            parts.append(f"int {cls.function_name(fn)}(lua_State* L);")
        parts.append(f"int {cls.register_name}(lua_State* L);")
        parts.append("")
    parts.append("// Opens the script modules and registers every generated class, bases first.")
    parts.append(f"int {module_function}(lua_State* L);")
    return "\n".join(parts) + "\n"


def ordered_by_base(classes: list) -> list:
    """Registration order: description order, but every class after its base."""
    by_lua = {c.lua: c for c in classes}
    done, order = set(), []

    def visit(cls, trail):
        if cls.lua in done:
            return
        if cls.lua in trail:
            raise DescriptionError("<classes>", cls.line, f"base cycle through {cls.lua}")
        base = by_lua.get(cls.base)
        if base:
            visit(base, trail | {cls.lua})
        done.add(cls.lua)
        order.append(cls)

    for cls in classes:
        visit(cls, set())
    return order


def module_source(classes: list, header_name: str, module_function: str) -> str:
    parts = [HEADER_NOTE.format(src="all descriptions"), f"#include \"{header_name}\"",
             "#include \"scripting/lua/tolua/tolua.h\"", "",
             f"int {module_function}(lua_State* L) {{",
             "  tolua_open(L);",
             "  tolua_module(L, nullptr, 0);",
             "  tolua_beginmodule(L, nullptr);"]
    modules = []
    for cls in classes:
        if cls.module not in modules:
            modules.append(cls.module)
    parts += [f"  tolua_module(L, \"{module}\", 0);" for module in modules]
    # A base may live in another module: the modules are entered in the order
    # the classes need.
    current = None
    for cls in ordered_by_base(classes):
        if cls.module != current:
            if current is not None:
                parts.append("  tolua_endmodule(L);")
            parts.append(f"  tolua_beginmodule(L, \"{cls.module}\");")
            current = cls.module
        parts.append(f"  {cls.register_name}(L);")
    if current is not None:
        parts.append("  tolua_endmodule(L);")
    parts += ["  tolua_endmodule(L);", "  return 1;", "}"]
    return "\n".join(parts) + "\n"


def write_if_changed(path: str, text: str):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", required=True, help="folder for the generated C++")
    parser.add_argument("--header", default="lua_stage2d_auto.h")
    parser.add_argument("--module-function", default="register_all_stage2d")
    parser.add_argument("descriptions", nargs="+")
    options = parser.parse_args(argv)

    classes = []
    sources = []
    by_source = {}
    try:
        for path in options.descriptions:
            with open(path, encoding="utf-8") as f:
                parsed = parse(f.read(), path)
            source = os.path.basename(path)
            sources.append(source)
            for cls in parsed:
                cls.source = source
            by_source[source] = parsed
            classes.extend(parsed)
        seen_types, seen_stems = set(), set()
        for cls in classes:
            if cls.lua in seen_types or cls.stem in seen_stems:
                raise DescriptionError(cls.source, cls.line, f"class {cls.lua} described twice")
            seen_types.add(cls.lua)
            seen_stems.add(cls.stem)
        header_path = os.path.join(options.out, options.header)
        write_if_changed(header_path, header_source(classes, options.module_function, sources))
        for source, parsed in by_source.items():
            stem = os.path.splitext(source)[0]
            write_if_changed(os.path.join(options.out, f"lua_stage2d_{stem}_auto.cpp"),
                             class_source(parsed, source, options.header))
        write_if_changed(os.path.join(options.out, "lua_stage2d_module_auto.cpp"),
                         module_source(classes, options.header, options.module_function))
    except DescriptionError as error:
        print(f"bindgen: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
