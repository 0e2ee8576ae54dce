#!/usr/bin/env python3
"""Generates the script bindings of engine classes from small descriptions.

MANUAL OF THE DESCRIPTION FORMAT
================================

A description (*.binding, one per class family or table, 150-400 functions at
most so that the generated files stay small and build in parallel) declares
classes and their functions. The generator derives everything it can: the
engine call, the conversions, the error texts, the registration. Only what is
irregular is written out.

    # cc.UserDefault: the player's preferences.   ('#' starts a comment)
    group    register_cc_module       # the registration group (default)
    external cc.Ref                   # a base that hand-written code registers

    class UserDefault                 # the class key inside its module
      lua      cc.UserDefault         # script type
      native   stage2d::UserDefault   # C++ type
      include  platform/UserDefault.h # headers the calls need (repeatable)
      base     -                      # script base type, "-" for none
      ref      no                     # derives from Ref?

    method setIntegerForKey -> self ; expect 2
      (cstring key, int value)

    overloaded method getFloatForKey -> number ; expect 1
      (cstring key, float defaultValue)
      (cstring key)

    manual getInstance                # hand-written, registered later

Groups
------
A file belongs to one registration group, named by its entry function:
register_cc_module, register_ccexp_module, register_simple_audio_module,
register_ccui_module, register_extension_module, register_spine_module,
register_audio_engine_module. A group is not a module: each class names its
module, so the extension group registers its classes into "cc". The engine
calls the groups at fixed points (scripting/bindings/ScriptInterface.cpp),
with the hand-written groups between them. Every group's entry function is
generated, empty or not, with its own header "<group>.h".

Class properties
----------------
  lua, native, base, ref      required (see above).
  include PATH                a header for the generated calls (repeatable).
  (order)                     the core group registers module "cc" in the fixed
                              order of cc_registration_order.txt beside this
                              file, whatever file describes a class; classes
                              it does not list follow in description order.
                              The UI group does the same for module "ccui"
                              with ccui_registration_order.txt.
  module NAME / word WORD     a class outside module "cc" names its module and
                              the word its C++ function names carry (module
                              ccexp, word experimental gives
                              "lua_stage2d_experimental_TMXLayer_getTileAt").
  names WORD                  the class word in messages and C++ function names
                              when it differs from the class key.
  collector auto|FUNCTION     the collector of a class whose objects scripts own
                              ("auto" deletes through the native type). Needed
                              by constructors of classes not derived from Ref.
  base TYPE                   must be a class described in the same run
                              (any group) or declared with `external TYPE`;
                              a misspelt base is refused, not left to crash at
                              registration.

Functions
---------
A function header is

    [overloaded] method|static|constructor NAME [-> RESULT] ; expect N [; OPTION VALUE]...

`expect N` is required: the count the wrong-count message names (it is not
always the minimum nor the maximum). Options:
  native NAME     the engine's name when it differs from the script name; it
                  also names the function in messages and in C++
                  ("endToLua ; native end" calls self->end() and reports
                  "cc.Director:end", "lua_stage2d_Director_end").
  message TEXT    the script name in messages, when it differs again.
  function NAME   the C++ function name, when it differs again.
  refused VALUE   a plain function whose conversions fail returns VALUE
                  (pushed by its result kind) instead of raising "invalid
                  arguments": for functions whose failure result scripts
                  test, as writeToFile's false for a table nested too deep.

Each indented line below is one form:

    (KIND NAME, KIND NAME | EXTRA, EXTRA) [-> RESULT] [= C++ EXPRESSION]

Without an expression the form calls the engine function of the same name:
self->NAME(args) for methods, Native::NAME(args) for static functions,
new Native(args) for constructors. Each argument is passed the way its kind
says (a cstring as .c_str(), a float narrowed, a dropped callback not at
all); EXTRA values after "|" are appended as written (default arguments the
script cannot give: "(string path | false)"). Only an irregular form spells
the call out after "=" (it may use `self`, `L` and the argument names).
A form with a `never` argument can never succeed and needs no expression.
A comment may follow a form without an expression; a form with one is read
whole (its C++ may hold '#'), so its comment goes on the line above.

An indented line "note TEXT" among the forms is for script writers: the
script API reference (apiref.py) shows it under the function (ranges,
defaults, when a result is ready). It changes no generated code.

Plain functions pick the form by argument count, run every conversion and
raise "invalid arguments" when one failed; forms must rise in count.
Overloaded functions try every form of the count in order, stop a form at its
first failed conversion, and report a wrong count when none succeeded.

Argument kinds: see ARG_KINDS below (one record per kind: the C++ local, the
conversion, how the engine receives it), plus the parametrised kinds
  object:LUATYPE:NATIVE    a proxy of LUATYPE (or derived) or nil
  present:LUATYPE:NATIVE   a proxy of LUATYPE (or derived); nil refuses the
                           conversion (a child for addChild, never null)
  objects:LUATYPE:NATIVE   a table of live proxies of LUATYPE (checked: any
                           other element refuses the conversion)
  listed:NATIVE            a table whose entries that are live objects of
                           NATIVE's script type (or derived) are collected in
                           order; every other entry is skipped, a non-table
                           refuses the conversion
  out:NAME                 an output parameter scripts cannot give: accepts
                           only nil (see OUT_KINDS).
Result kinds: see RESULT_PUSH below, plus object:LUATYPE and owned:LUATYPE.
`self` returns the receiver, `none` pushes nothing (the caller gets its last
argument). `owned:LUATYPE` is an object not derived from Ref that belongs to
something else and dies with it: a method's result is tied to the receiver (or
to the receiver's own owner when the receiver is owned itself, so a namespace
of a namespace belongs to the tree), a static function's result to its class
(an engine service). When the owner goes, the code that destroys it calls
stage2d::bindings::forgetOwnedBy (the owner's collector, collectOwner<T>, does)
or forgetOwnedByClass, and the tied proxies raise "... no longer exists".

Hand-written functions
----------------------
`manual NAME` (a line of its own inside a class) names a function that a
hand-written group stores in the class after the generated ones: it joins the
class, or replaces the generated function of the same name (last stored
wins). Generated functions are declared in "lua_stage2d_<file>_auto.h", so a
hand-written one can still call the generated function for the argument
counts it does not handle itself.

Safety
------
A conversion that can run script code (a metamethod) runs in protected mode
when its form holds C++ locals with destructors, so a script error never
long-jumps over them. Engine calls that throw (std::bad_alloc, out_of_range,
any std::exception) become script errors raised after the C++ locals are gone.
Every generated function is a bound-call scope (scripting/lua/tolua/CallHolds.h):
the receiver and every object argument derived from Ref are held from their
conversion until the call ends, so script code run under the call (a
metamethod, a Lua finalizer that a collector step runs at any allocation) may
drop their last owner without freeing them mid-call; they go when the call
returns. An object that is not reference counted can still be destroyed by
such code (its owner going): in a form whose conversions can run script
code, the receiver and every object argument are checked alive from their
proxies after the last conversion, right before the engine call, and a
destroyed one raises "invalid 'self' in function '...': the object no longer
exists" (or "invalid argument #N ..."). Hand-written functions get the same
holds from the shared receiver and object conversions inside the scope that
tolua_function registers them with, and make the check with
stage2d::bindings::checkAlive.

Checking a description
----------------------
Each described class has its binding table as test data in
tests/engine/scripting/bindings/generator/tables/<Class>.table (format in
read_table there: names in registration order, method or static, plain or
overloaded, expected count, number of forms, message names, hand-written
joins), converted once from its table. The generator tests compare them.

Output
------
Per description file: lua_stage2d_<stem>_auto.h and .cpp; per group:
<group>.h and <group>.cpp; one umbrella header lua_stage2d_auto.h including
them all. `--list-outputs` prints the file names for the build.
"""

from __future__ import annotations

import argparse
import dataclasses
import os
import re
import sys

IDENT = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*$")
RESERVED_ARGS = {"self", "L", "S", "i", "argc", "ok", "raised", "object", "status", "failure"}

# The generated registration groups, in the order the script stack calls them.
GROUPS = [
    "register_cc_module",
    "register_ccexp_module",
    "register_simple_audio_module",
    "register_ccui_module",
    "register_extension_module",
    "register_spine_module",
    "register_audio_engine_module",
]
DEFAULT_GROUP = "register_cc_module"

# The fixed order of module "cc" in its core group (see the file's header).
CC_REGISTRATION_ORDER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "cc_registration_order.txt")
# Groups whose module registers its classes in a fixed order: group -> (module,
# order file beside this one, one script type a line).
ORDERED_GROUPS = {
    DEFAULT_GROUP: ("cc", CC_REGISTRATION_ORDER),
    "register_ccui_module": (
        "ccui", os.path.join(os.path.dirname(os.path.abspath(__file__)), "ccui_registration_order.txt")),
    "register_extension_module": (
        "cc", os.path.join(os.path.dirname(os.path.abspath(__file__)), "extension_registration_order.txt")),
}


def registration_rank(path: str) -> dict:
    """Script type -> its place in an order file."""
    with open(path, encoding="utf-8") as f:
        names = [line.strip() for line in f if line.strip() and not line.startswith("#")]
    return {name: index for index, name in enumerate(names)}


def cc_registration_rank() -> dict:
    """Script type -> its place in module "cc"'s registration order."""
    return registration_rank(CC_REGISTRATION_ORDER)


def registration_order(group: str, classes: list) -> list:
    """The group's classes as it registers them: the module of an ordered group
    in its fixed order (unlisted classes after, in description order), every
    group with each class after its base."""
    if group in ORDERED_GROUPS:
        module, path = ORDERED_GROUPS[group]
        rank = registration_rank(path)
        unlisted = len(rank)
        classes = sorted(classes, key=lambda cls: rank.get(cls.lua, unlisted) if cls.module == module else unlisted)
    return ordered_by_base(classes)

WRONG_COUNT = {
    "method": "%s has wrong number of arguments: %d, was expecting %d \\n",
    "constructor": "%s has wrong number of arguments: %d, was expecting %d \\n",
    "static": "%s has wrong number of arguments: %d, was expecting %d\\n ",
    "overloaded static": "%s has wrong number of arguments: %d, was expecting %d",
}


class DescriptionError(Exception):
    def __init__(self, path, line, message):
        super().__init__(f"{path}:{line}: {message}")


@dataclasses.dataclass(frozen=True)
class Kind:
    """What an argument kind means, in one place.

    ctype:  the C++ local the script value is converted into (None: no local).
    convert: the conversion, with {L} state, {i} stack index, {n} local, {s}
            the script name for messages.
    passed: how the engine call receives the local (None: not passed).
    init:   the local's initialiser.
    owns:   the local has a destructor: no long-jump may pass over it.
    runs_script: the conversion can call script code (a metamethod) and so
            raise a script error from inside, or destroy objects.
    proxy:  the local is an object read from a proxy: it is checked alive
            again after the last conversion that can run script code.
    """

    ctype: str | None
    convert: str
    passed: str | None = "{n}"
    init: str = ""
    owns: bool = False
    runs_script: bool = False
    proxy: bool = False

    def declaration(self, name: str) -> str:
        return f"{self.ctype} {name}{self.init};" if self.ctype else ""


def _value(ctype, converter, init=" = 0", **more):
    return Kind(ctype, f"{converter}({{L}}, {{i}}, &{{n}}, \"{{s}}\")", init=init, **more)


def _table(ctype, converter, **more):
    """A value type read from a table's fields: a metamethod may run."""
    return _value(ctype, converter, init="", runs_script=True, **more)


def _container(ctype, converter, **more):
    return _value(ctype, converter, init="", owns=True, **more)


ARG_KINDS = {
    "string": _container("std::string", "luaval_to_std_string"),
    # A string the engine takes as const char*.
    "cstring": _container("std::string", "luaval_to_std_string", passed="{n}.c_str()"),
    "bool": _value("bool", "luaval_to_boolean", init=" = false"),
    "int": _value("int", "luaval_to_int32"),
    "uint32": _value("unsigned int", "luaval_to_uint32"),
    "ushort": _value("unsigned short", "luaval_to_ushort"),
    "byte": _value("uint16_t", "luaval_to_uint16"),
    "long": _value("long", "luaval_to_long"),
    "ulong": _value("unsigned long", "luaval_to_ulong"),
    "ssize": _value("ssize_t", "luaval_to_ssize"),
    "number": _value("double", "luaval_to_number"),
    # A number the engine takes as float.
    "float": _value("double", "luaval_to_number", passed="static_cast<float>({n})"),
    "vec2": _table("stage2d::Vec2", "luaval_to_vec2"),
    "vec3": _table("stage2d::Vec3", "luaval_to_vec3"),
    "vec4": _table("stage2d::Vec4", "luaval_to_vec4"),
    "size": _table("stage2d::Size", "luaval_to_size"),
    "rect": _table("stage2d::Rect", "luaval_to_rect"),
    "color3b": _table("stage2d::Color3B", "luaval_to_color3b"),
    "color4b": _table("stage2d::Color4B", "luaval_to_color4b"),
    "color4f": _table("stage2d::Color4F", "luaval_to_color4f"),
    "mat4": _table("stage2d::Mat4", "luaval_to_mat4"),
    "quaternion": _table("stage2d::Quaternion", "luaval_to_quaternion"),
    "blendfunc": _table("stage2d::BlendFunc", "luaval_to_blendfunc"),
    "affinetransform": _table("stage2d::AffineTransform", "luaval_to_affinetransform"),
    "map": _container("stage2d::ValueMap", "luaval_to_ccvaluemap"),
    "mapintkey": _container("stage2d::ValueMapIntKey", "luaval_to_ccvaluemapintkey"),
    "vector": _container("stage2d::ValueVector", "luaval_to_ccvaluevector"),
    "strings": _container("std::vector<std::string>", "luaval_to_std_vector_string"),
    "ints": _container("std::vector<int>", "luaval_to_std_vector_int"),
    "floats": _container("std::vector<float>", "luaval_to_std_vector_float"),
    "ushorts": _container("std::vector<unsigned short>", "luaval_to_std_vector_ushort"),
    "stringmap": _container("std::map<std::string, std::string>", "luaval_to_std_map_string_string"),
    # A system-font style table (Texture2D's initWithString, the older labels).
    "fontdefinition": _table("stage2d::FontDefinition", "luaval_to_fontdefinition"),
    # A TrueType configuration table; the engine receives the configuration
    # (which keeps its own copy of the custom glyphs).
    "ttfconfig": _value("stage2d::bindings::ScriptTTFConfig", "luaval_to_ttfconfig", init="", owns=True,
                        runs_script=True, passed="{n}.get()"),
    # Counted but never read: the engine is called without it.
    "callback": Kind(None, "true", passed=None),
    # Counted but never read: the engine's asynchronous twin is called with an
    # empty completion in its place, so the operation runs and its result is dropped.
    "completion": Kind(None, "true", passed="stage2d::bindings::NoCompletion{{}}"),
    # A parameter no script value converts to: its form always fails.
    "never": Kind(None, "false", passed="nullptr"),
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


# Object arguments and receivers name their script type as a TypeLiteral: the
# type test then remembers its answer by the name's address.
def _literal(lua_type: str) -> str:
    return f"stage2d::TypeLiteral{{\"{lua_type}\"}}"


def _literal_in_template(lua_type: str) -> str:
    """The same inside a conversion template (braces doubled for str.format)."""
    return _literal(lua_type).replace("{", "{{").replace("}", "}}")


def object_kind(lua_type: str, native: str) -> Kind:
    return Kind(f"{native}*", f"luaval_to_object<{native}>({{L}}, {{i}}, {_literal_in_template(lua_type)}, &{{n}}, \"{{s}}\")",
                init=" = nullptr", runs_script=True, proxy=True)


def present_kind(lua_type: str, native: str) -> Kind:
    return Kind(f"{native}*",
                f"(luaval_to_object<{native}>({{L}}, {{i}}, {_literal_in_template(lua_type)}, &{{n}}, \"{{s}}\") && {{n}} != nullptr)",
                init=" = nullptr", runs_script=True, proxy=True)


def objects_kind(lua_type: str, native: str) -> Kind:
    return Kind(f"stage2d::Vector<{native}*>",
                f"luaval_to_object_vector<{native}>({{L}}, {{i}}, \"{lua_type}\", &{{n}}, \"{{s}}\")",
                owns=True)


def listed_kind(native: str) -> Kind:
    return Kind(f"stage2d::Vector<{native}*>",
                f"luaval_to_ccvector<{native}*>({{L}}, {{i}}, &{{n}}, \"{{s}}\")", owns=True)


def out_kind(ctype: str, lua_type: str) -> Kind:
    return Kind(f"{ctype}*", f"luaval_to_object<{ctype}>({{L}}, {{i}}, {_literal_in_template(lua_type)}, &{{n}})",
                init=" = nullptr", runs_script=True)


# Result kinds: how the value of the form's call reaches the script.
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
    "ttfconfig": "ttfconfig_to_luaval(L, {e});",
    "fontdefinition": "fontdefinition_to_luaval(L, {e});",
    # A dense array of the elements whose class has a script type.
    "objects": "ccvector_to_luaval(L, {e});",
    # The engine call returns nothing: the stack is cut back to argument 1.
    "self": "{e};\n{ind}lua_settop(L, 1);",
    # No script conversion: nothing is pushed, the caller gets its last argument.
    "none": "{e};",
}


@dataclasses.dataclass
class Arg:
    kind: str  # the word written in the description
    name: str
    meaning: Kind


@dataclasses.dataclass
class Form:
    args: list
    extras: list  # C++ values appended to the derived call
    result: str
    expression: str | None  # None: derived
    line: int

    @property
    def can_succeed(self) -> bool:
        return all(arg.kind != "never" for arg in self.args)


@dataclasses.dataclass
class Function:
    kind: str  # method, static, constructor
    overloaded: bool
    name: str
    result: str | None
    expect: int | None
    native: str | None
    message: str | None
    cname: str | None
    forms: list
    line: int
    refused: str | None = None
    notes: list = dataclasses.field(default_factory=list)  # for the script API reference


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
    names: str = ""
    collector: str = ""
    source: str = ""
    group: str = DEFAULT_GROUP
    functions: list = dataclasses.field(default_factory=list)
    manual: list = dataclasses.field(default_factory=list)  # hand-written names, in order

    @property
    def label(self) -> str:
        """The class word in messages and C++ names."""
        return self.names or self.key

    @property
    def stem(self) -> str:
        """The class part of C++ names: the module word, then the class word."""
        return f"{self.word}_{self.label}" if self.word else self.label

    @property
    def register_name(self) -> str:
        return f"lua_stage2d_{self.stem}_register"

    @property
    def message_type(self) -> str:
        return f"{self.module}.{self.names}" if self.names else self.lua

    def final_table(self) -> list:
        """The names a script finds once the hand-written groups ran."""
        names = [fn.name for fn in self.functions]
        return names + [name for name in self.manual if name not in names]

    def collector_code(self) -> str:
        if not self.collector:
            return "nullptr"
        if self.collector == "auto":
            return f"stage2d::bindings::collect<{self.native}>"
        return self.collector

    def engine_name(self, fn: Function) -> str:
        return fn.native or fn.name

    def script_name(self, fn: Function) -> str:
        if fn.message:
            return fn.message
        method = self.label if fn.kind == "constructor" else self.engine_name(fn)
        return f"{self.message_type}:{method}"

    def function_name(self, fn: Function) -> str:
        if fn.cname:
            return fn.cname
        suffix = "constructor" if fn.kind == "constructor" else self.engine_name(fn)
        return f"lua_stage2d_{self.stem}_{suffix}"


@dataclasses.dataclass
class Description:
    """One description file."""

    source: str
    group: str = DEFAULT_GROUP
    classes: list = dataclasses.field(default_factory=list)
    externals: set = dataclasses.field(default_factory=set)

    @property
    def stem(self) -> str:
        return os.path.splitext(self.source)[0]

    @property
    def header(self) -> str:
        return f"lua_stage2d_{self.stem}_auto.h"

    @property
    def unit(self) -> str:
        return f"lua_stage2d_{self.stem}_auto.cpp"


def _split_args(text: str) -> list:
    """Splits on commas that are not inside <...> or (...)."""
    parts, depth, current = [], 0, ""
    for ch in text:
        if ch in "<(":
            depth += 1
        elif ch in ">)":
            depth -= 1
        if ch == "," and depth == 0:
            parts.append(current)
            current = ""
        else:
            current += ch
    if current.strip():
        parts.append(current)
    return [p.strip() for p in parts]


def _kind_of(kind: str, path, line) -> Kind:
    if kind.startswith(("object:", "objects:", "present:")):
        parts = kind.split(":", 2)
        if len(parts) != 3 or not parts[1] or not parts[2]:
            raise DescriptionError(path, line, f"'{kind}' needs {parts[0]}:LUATYPE:NATIVE")
        make = {"object": object_kind, "objects": objects_kind, "present": present_kind}[parts[0]]
        return make(parts[1], parts[2])
    if kind.startswith("listed:"):
        if not kind[7:]:
            raise DescriptionError(path, line, f"'{kind}' needs listed:NATIVE")
        return listed_kind(kind[7:])
    if kind.startswith("out:"):
        target = kind[4:]
        if target not in OUT_KINDS:
            raise DescriptionError(path, line, f"unknown output kind '{target}'")
        return out_kind(*OUT_KINDS[target])
    if kind not in ARG_KINDS:
        raise DescriptionError(path, line, f"unknown argument kind '{kind}'")
    return ARG_KINDS[kind]


def _parse_arg(text: str, path, line) -> Arg:
    pieces = text.rsplit(None, 1)
    if len(pieces) != 2:
        raise DescriptionError(path, line, f"argument '{text}' needs a kind and a name")
    kind, name = pieces
    if not IDENT.match(name) or name in RESERVED_ARGS:
        raise DescriptionError(path, line, f"bad argument name '{name}'")
    return Arg(kind.split(":", 1)[0] if ":" in kind else kind, name, _kind_of(kind, path, line))


def _check_result(result, path, line):
    if result is None:
        return
    if result.startswith(("object:", "owned:")) and len(result.split(":", 1)[1]) > 0:
        return
    if result not in RESULT_PUSH:
        raise DescriptionError(path, line, f"unknown result kind '{result}'")


FUNCTION_HEADER = re.compile(
    r"^(?P<overloaded>overloaded\s+)?(?P<kind>method|static|constructor)\s+(?P<name>\S+)"
    r"(?:\s*->\s*(?P<result>\S+))?(?P<options>(?:\s*;.*)?)$"
)
FORM_LINE = re.compile(
    r"^\((?P<args>[^|]*?)(?:\|(?P<extras>.*?))?\)\s*(?:->\s*(?P<result>\S+)\s*)?(?:=\s*(?P<expr>.+))?$")
CLASS_KEYS = {"lua", "native", "include", "base", "ref", "module", "word", "names", "collector"}
FUNCTION_OPTIONS = {"expect", "native", "message", "function", "refused"}


def _strip_comment(raw: str) -> str:
    # A form with a C++ expression is kept whole ('#' may belong to the C++).
    if raw.lstrip().startswith("(") and "=" in raw:
        return raw.rstrip()
    return raw.split("#", 1)[0].rstrip()


def parse_description(text: str, path: str = "<description>") -> Description:
    description = Description(source=os.path.basename(path))
    current_class: BoundClass | None = None
    current_fn: Function | None = None
    for number, raw in enumerate(text.splitlines(), 1):
        line = _strip_comment(raw)
        if not line.strip():
            continue
        indented = line[0].isspace()
        body = line.strip()
        if not indented:
            current_fn = None
            word, _, rest = body.partition(" ")
            rest = rest.strip()
            if word == "group":
                if description.classes:
                    raise DescriptionError(path, number, "the group comes before the classes")
                if rest not in GROUPS:
                    raise DescriptionError(path, number, f"unknown group '{rest}' (one of {', '.join(GROUPS)})")
                description.group = rest
                continue
            if word == "external":
                if not rest or " " in rest:
                    raise DescriptionError(path, number, "external names one script type")
                description.externals.add(rest)
                continue
            if word == "class":
                if not IDENT.match(rest):
                    raise DescriptionError(path, number, f"bad class key '{rest}'")
                current_class = BoundClass(key=rest, line=number, group=description.group)
                description.classes.append(current_class)
                continue
            if current_class is None:
                raise DescriptionError(path, number, f"'{body}' outside a class")
            if word == "manual":
                if not IDENT.match(rest):
                    raise DescriptionError(path, number, f"bad manual function name '{rest}'")
                if rest in current_class.manual:
                    raise DescriptionError(path, number, f"manual {rest} named twice")
                current_class.manual.append(rest)
                continue
            match = FUNCTION_HEADER.match(body)
            if not match:
                raise DescriptionError(path, number, f"cannot read '{body}'")
            options = {}
            for option in filter(None, (o.strip() for o in match["options"].split(";"))):
                key, _, value = option.partition(" ")
                if key not in FUNCTION_OPTIONS or not value.strip():
                    raise DescriptionError(path, number, f"bad option '{option}'")
                options[key] = value.strip()
            if "expect" not in options or not re.fullmatch(r"-?\d+", options["expect"]):
                raise DescriptionError(path, number, "every function needs 'expect N'")
            if "native" in options and not IDENT.match(options["native"]):
                raise DescriptionError(path, number, f"bad native name '{options['native']}'")
            _check_result(match["result"], path, number)
            current_fn = Function(
                kind=match["kind"],
                overloaded=bool(match["overloaded"]),
                name=match["name"],
                result=match["result"],
                expect=int(options["expect"]),
                native=options.get("native"),
                message=options.get("message"),
                cname=options.get("function"),
                forms=[],
                line=number,
                refused=options.get("refused"),
            )
            current_class.functions.append(current_fn)
            continue
        # Indented: a class property or a form.
        if current_fn is not None and body.startswith("note "):
            current_fn.notes.append(body[len("note "):].strip())
            continue
        if current_fn is not None:
            match = FORM_LINE.match(body)
            if not match:
                raise DescriptionError(path, number, f"cannot read form '{body}'")
            args = [_parse_arg(a, path, number) for a in _split_args(match["args"])]
            extras = _split_args(match["extras"] or "")
            result = match["result"] or current_fn.result
            if current_fn.kind == "constructor":
                result = "constructed"
            elif result is None:
                raise DescriptionError(path, number, "form without a result kind")
            _check_result(result if result != "constructed" else None, path, number)
            expression = match["expr"].strip() if match["expr"] else None
            current_fn.forms.append(Form(args, extras, result, expression, number))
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
        elif key in ("module", "word", "names") and not IDENT.match(value):
            raise DescriptionError(path, number, f"bad {key} '{value}'")
        elif key == "ref":
            if value not in ("yes", "no"):
                raise DescriptionError(path, number, "ref is 'yes' or 'no'")
            current_class.ref = value == "yes"
        else:
            setattr(current_class, key, value)
    for cls in description.classes:
        cls.source = description.source
        _validate(cls, path)
    return description


def parse(text: str, path: str = "<description>") -> list:
    """The classes of one description."""
    return parse_description(text, path).classes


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
        if fn.refused is not None and (fn.overloaded or fn.kind == "constructor"
                                       or any(f.result in ("self", "none") for f in fn.forms)):
            raise DescriptionError(path, fn.line, f"{fn.name}: 'refused' needs a plain function with a result")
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
            if form.expression is not None and form.extras:
                raise DescriptionError(path, form.line, "extra values only join a derived call")


def check_run(descriptions: list):
    """What only the whole run can tell: unique classes and known bases."""
    seen_types, seen_stems = {}, set()
    group_of = {}
    for description in descriptions:
        for cls in description.classes:
            if cls.lua in seen_types or cls.stem in seen_stems:
                raise DescriptionError(cls.source, cls.line, f"class {cls.lua} described twice")
            seen_types[cls.lua] = cls
            seen_stems.add(cls.stem)
            group_of[cls.lua] = GROUPS.index(cls.group)
    for description in descriptions:
        for cls in description.classes:
            if not cls.base or cls.base in description.externals:
                continue
            base = seen_types.get(cls.base)
            if base is None:
                raise DescriptionError(
                    cls.source, cls.line, f"base '{cls.base}' of {cls.lua} is not described; "
                    f"declare 'external {cls.base}' when another part registers it")
            if group_of[cls.base] > group_of[cls.lua]:
                raise DescriptionError(
                    cls.source, cls.line, f"base '{cls.base}' is registered by {base.group}, "
                    f"after {cls.group} registers {cls.lua}")


# ---------------------------------------------------------------------------
# Code generation


def _convert(arg: Arg, index, script: str, state: str = "L") -> str:
    return arg.meaning.convert.format(L=state, i=index, n=arg.name, s=script)


def _protected(arg: Arg, index: int, script: str) -> str:
    """The conversion run in protected mode on a copy of the argument."""
    convert = _convert(arg, "i", script, state="S")
    return (f"stage2d::bindings::protectedConversion(L, {index}, raised, "
            f"[&](lua_State* S, int i) {{ return {convert}; }})")


def derived_call(cls: BoundClass, fn: Function, form: Form) -> str:
    """The plain call of the engine function of the same name."""
    passed = [arg.meaning.passed.format(n=arg.name) for arg in form.args if arg.meaning.passed]
    arguments = ", ".join(passed + form.extras)
    if fn.kind == "constructor":
        return f"new {cls.native}({arguments})"
    if fn.kind == "static":
        return f"{cls.native}::{cls.engine_name(fn)}({arguments})"
    return f"self->{cls.engine_name(fn)}({arguments})"


def _push_code(cls: BoundClass, fn: Function, result: str, expression: str, ind: str) -> str:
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
        if result[7:] == cls.lua:
            # Checked at compile time: the result really is of the receiver's class.
            return f"stage2d::bindings::pushAsOwnClass<{cls.native}>(L, \"{cls.lua}\", {expression});"
        return f"object_to_luaval(L, \"{result[7:]}\", {expression});"
    if result.startswith("owned:"):
        if fn.kind == "static":
            return (f"stage2d::bindings::pushOwnedByClass(L, {expression}, \"{result[6:]}\", "
                    f"\"{cls.lua}\");")
        return f"stage2d::bindings::pushOwnedByReceiver(L, {expression}, \"{result[6:]}\");"
    return RESULT_PUSH[result].format(e=expression, ind=ind)


def _alive_checks(fn: Function, form: Form) -> list:
    """Script code run by a conversion (a table's __index, a ".c_instance"
    look-up) may have destroyed the receiver or an object argument converted
    before it: each is checked alive right before the engine call, one load
    from its proxy. Forms whose conversions run no script code need no check."""
    if not form.can_succeed or not any(arg.meaning.runs_script for arg in form.args):
        return []
    checks = []
    if fn.kind == "method":
        checks.append("if (stage2d::bindings::receiverGone(selfProxy)) return stage2d::bindings::kReceiverGone;")
    for position, arg in enumerate(form.args):
        if arg.meaning.proxy:
            index = position + 2
            checks.append(f"if (stage2d::bindings::gone(L, {index}, {arg.name})) return failure.lost({index});")
    return checks


def _form_code(cls: BoundClass, fn: Function, form: Form, script: str) -> list:
    ind = "      "
    lines = [f"    if (argc == {len(form.args)}) {{"]
    # A script error raised inside a conversion would long-jump over the
    # form's locals with destructors: such forms run those conversions in
    # protected mode and hand the error on once the locals are gone.
    protect = any(arg.meaning.owns for arg in form.args)
    converts, guarded = [], []
    for position, arg in enumerate(form.args):
        decl = arg.meaning.declaration(arg.name)
        if decl:
            lines.append(ind + decl)
        guard = protect and arg.meaning.runs_script
        converts.append(_protected(arg, position + 2, script) if guard else _convert(arg, position + 2, script))
        guarded.append(guard)
    raised_check = f"{ind}if (raised) return stage2d::bindings::kRaised;"
    if any(guarded):
        lines.append(f"{ind}bool raised = false;")
    expression = form.expression or derived_call(cls, fn, form)
    alive = _alive_checks(fn, form)
    if fn.overloaded:
        condition = " && ".join(converts) if converts else "true"
        if form.can_succeed:
            lines.append(f"{ind}if ({condition}) {{")
            body_ind = ind + "  "
            lines += [body_ind + check for check in alive]
            lines.append(body_ind + _push_code(cls, fn, form.result, expression, body_ind))
            lines.append(f"{body_ind}return stage2d::bindings::kPushed;")
            lines.append(f"{ind}}}")
        else:  # converts up to its first failure, then the next form is tried
            lines.append(f"{ind}static_cast<void>({condition});")
        if any(guarded):
            lines.append(raised_check)
    else:
        if converts:
            lines.append(f"{ind}bool ok = true;")
            for convert, guard in zip(converts, guarded):
                lines.append(f"{ind}ok &= {convert};")
                if guard:
                    lines.append(raised_check)
            if fn.refused is not None:
                lines.append(f"{ind}if (!ok) {{")
                lines.append(f"{ind}  " + _push_code(cls, fn, form.result, fn.refused, ind + "  "))
                lines.append(f"{ind}  return stage2d::bindings::kPushed;")
                lines.append(f"{ind}}}")
            else:
                lines.append(f"{ind}if (!ok) return stage2d::bindings::kInvalidArguments;")
        if form.can_succeed:
            lines += [ind + check for check in alive]
            lines.append(ind + _push_code(cls, fn, form.result, expression, ind))
            lines.append(f"{ind}return stage2d::bindings::kPushed;")
        else:
            lines.append(f"{ind}return stage2d::bindings::kInvalidArguments;")
    lines.append("    }")
    return lines


def function_code(cls: BoundClass, fn: Function) -> str:
    script = cls.script_name(fn)
    cname = cls.function_name(fn)
    count_kind = "overloaded static" if fn.kind == "static" and fn.overloaded else fn.kind
    out = [f"int {cname}(lua_State* L) {{"]
    if fn.kind == "constructor":
        out.append(f"  stage2d::bindings::refuseInheritedConstructor(L, \"{cls.lua}\");")
    # The receiver and object arguments are held until the call ends (a
    # finalizer or metamethod run under the call cannot free them); given back
    # before finish(), which may raise.
    out.append("  const stage2d::BoundCallScope holds = stage2d::enterBoundCall();")
    forms = [line for form in fn.forms for line in _form_code(cls, fn, form, script)]
    if fn.kind == "method":
        # Checked even when no form can call the engine: a wrong receiver is an
        # error first. A form's own call code may not use the receiver at all.
        uses_self = any(re.search(r"\bself\b", line) for line in forms)
        unused = "" if uses_self else "[[maybe_unused]] "
        # Forms that check the receiver alive after their conversions read its proxy block.
        proxy = ""
        if any(_alive_checks(fn, form) for form in fn.forms):
            out.append("  void* const* selfProxy = nullptr;")
            proxy = ", &selfProxy"
        out.append(f"  {unused}auto* self = stage2d::bindings::receiver<{cls.native}>(L, {_literal(cls.lua)}, "
                   f"\"{cname}\"{proxy});")
    out.append("  const int argc = lua_gettop(L) - 1;")
    # The forms run inside attempt(): their C++ locals are gone, and an engine
    # exception is caught, before finish() may long-jump with a Lua error.
    out.append("  stage2d::bindings::Failure failure;")
    out.append("  const int status = stage2d::bindings::attempt(failure, [&]() -> int {")
    out.extend(forms)
    out.append("    return stage2d::bindings::kWrongCount;")
    out.append("  });")
    out.append("  stage2d::leaveBoundCall(holds);")
    out.append(f"  return stage2d::bindings::finish(L, status, failure, \"{cname}\", "
               f"\"{WRONG_COUNT[count_kind]}\", \"{script}\", argc, {fn.expect});")
    out.append("}")
    return "\n".join(out)


def register_code(cls: BoundClass) -> str:
    out = [f"int {cls.register_name}(lua_State* L) {{",
           f"  tolua_usertype(L, \"{cls.lua}\");",
           f"  tolua_cclass(L, \"{cls.key}\", \"{cls.lua}\", \"{cls.base}\", {cls.collector_code()});",
           f"  tolua_beginmodule(L, \"{cls.key}\");"]
    for fn in cls.functions:
        out.append(f"  tolua_scopedfunction(L, \"{fn.name}\", {cls.function_name(fn)});")
    out.append("  tolua_endmodule(L);")
    out.append(f"  luaTypeByTypeInfoName[typeid({cls.native}).name()] = \"{cls.lua}\";")
    out.append(f"  luaTypeByClassName[\"{cls.key}\"] = \"{cls.lua}\";")
    out.append("  return 1;")
    out.append("}")
    return "\n".join(out)


NOTE = "// Generated by engine/scripting/bindings/generator/bindgen.py from {src}. Do not edit."


def description_header(description: Description) -> str:
    """Declares the description's functions: hand-written code includes only this."""
    parts = [NOTE.format(src=description.source), "#pragma once", "", "struct lua_State;", ""]
    for cls in description.classes:
        for fn in cls.functions:
            parts.append(f"int {cls.function_name(fn)}(lua_State* L);")
        parts.append(f"int {cls.register_name}(lua_State* L);")
        parts.append("")
    return "\n".join(parts)


def description_unit(description: Description) -> str:
    """One translation unit per description file: the classes it describes."""
    parts = [NOTE.format(src=description.source), f"#include \"{description.header}\"",
             "#include \"scripting/bindings/BindingSupport.h\""]
    includes = []
    for cls in description.classes:
        includes += [inc for inc in cls.includes if inc not in includes]
    parts += [f"#include \"{inc}\"" for inc in includes]
    parts.append("")
    for cls in description.classes:
        for fn in cls.functions:
            parts.append(function_code(cls, fn))
            parts.append("")
        parts.append(register_code(cls))
        parts.append("")
    return "\n".join(parts)


def ordered_by_base(classes: list) -> list:
    """Registration order: description order, but every class after its base."""
    by_lua = {c.lua: c for c in classes}
    done, order = set(), []

    def visit(cls, trail):
        if cls.lua in done:
            return
        if cls.lua in trail:
            raise DescriptionError(cls.source or "<classes>", cls.line, f"base cycle through {cls.lua}")
        base = by_lua.get(cls.base)
        if base:
            visit(base, trail | {cls.lua})
        done.add(cls.lua)
        order.append(cls)

    for cls in classes:
        visit(cls, set())
    return order


def group_header(group: str) -> str:
    return "\n".join([
        NOTE.format(src="the descriptions of this group"), "#pragma once", "",
        "struct lua_State;", "",
        "// Registers the group's classes into their modules (bases first); returns 1.",
        f"int {group}(lua_State* L);", ""])


def group_unit(group: str, descriptions: list) -> str:
    members = [d for d in descriptions if d.group == group]
    classes = [cls for d in members for cls in d.classes]
    parts = [NOTE.format(src=", ".join(d.source for d in members) or "no description"),
             f"#include \"{group}.h\""]
    parts += [f"#include \"{d.header}\"" for d in members]
    parts += ["#include \"scripting/lua/tolua/tolua.h\"", "",
              f"int {group}(lua_State* L) {{"]
    if classes:
        parts += ["  tolua_open(L);", "  tolua_module(L, nullptr, 0);", "  tolua_beginmodule(L, nullptr);"]
        modules = []
        for cls in classes:
            if cls.module not in modules:
                modules.append(cls.module)
        parts += [f"  tolua_module(L, \"{module}\", 0);" for module in modules]
        # A base may live in another module: the modules are entered in the
        # order the classes need.
        current = None
        for cls in registration_order(group, classes):
            if cls.module != current:
                if current is not None:
                    parts.append("  tolua_endmodule(L);")
                parts.append(f"  tolua_beginmodule(L, \"{cls.module}\");")
                current = cls.module
            parts.append(f"  {cls.register_name}(L);")
        parts += ["  tolua_endmodule(L);", "  tolua_endmodule(L);"]
    else:
        parts.append("  static_cast<void>(L);  // no class is described for this group yet")
    parts += ["  return 1;", "}", ""]
    return "\n".join(parts)


def umbrella_header(descriptions: list) -> str:
    parts = [NOTE.format(src="all descriptions"), "#pragma once", "",
             "// Everything generated; hand-written code includes the one header it extends."]
    parts += [f"#include \"{d.header}\"" for d in descriptions]
    parts += [f"#include \"{group}.h\"" for group in GROUPS]
    return "\n".join(parts) + "\n"


def outputs(description_paths: list) -> list:
    stems = [os.path.splitext(os.path.basename(p))[0] for p in description_paths]
    names = ["lua_stage2d_auto.h"]
    for stem in stems:
        names += [f"lua_stage2d_{stem}_auto.h", f"lua_stage2d_{stem}_auto.cpp"]
    for group in GROUPS:
        names += [f"{group}.h", f"{group}.cpp"]
    return names


def write_if_changed(path: str, text: str):
    """Leaves unchanged files alone so that their dependants are not rebuilt."""
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def read_descriptions(paths: list) -> list:
    descriptions = []
    for path in paths:
        with open(path, encoding="utf-8") as f:
            descriptions.append(parse_description(f.read(), path))
    check_run(descriptions)
    return descriptions


def inventory(descriptions: list) -> str:
    """A Lua chunk returning every described class and its functions, for the
    tests that call all of them: per script type, each generated function's
    kind and largest argument count, and the hand-written names."""
    def quoted(text):
        return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'
    out = ["-- Generated by bindgen.py --inventory. Do not edit.", "return {"]
    for description in descriptions:
        for cls in description.classes:
            out.append(f"  [{quoted(cls.lua)}] = {{")
            out.append(f"    key = {quoted(cls.key)}, module = {quoted(cls.module)}, base = {quoted(cls.base)},")
            out.append(f"    ref = {'true' if cls.ref else 'false'},")
            out.append("    functions = {")
            for fn in cls.functions:
                most = max((len(form.args) for form in fn.forms), default=0)
                out.append(f"      [{quoted(fn.name)}] = {{ kind = {quoted(fn.kind)}, max = {most} }},")
            out.append("    },")
            manual = ", ".join(quoted(name) for name in cls.manual)
            out.append(f"    manual = {{ {manual} }},")
            out.append("  },")
    out.append("}")
    return "\n".join(out) + "\n"


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", help="folder for the generated C++")
    parser.add_argument("--list-outputs", action="store_true",
                        help="print the generated file names (';'-separated) and stop")
    parser.add_argument("--inventory", metavar="FILE",
                        help="write the Lua inventory of the described classes to FILE and stop")
    parser.add_argument("descriptions", nargs="+")
    options = parser.parse_args(argv)
    if options.list_outputs:
        print(";".join(outputs(options.descriptions)), end="")
        return 0
    if options.inventory:
        try:
            write_if_changed(options.inventory, inventory(read_descriptions(options.descriptions)))
        except DescriptionError as error:
            print(f"bindgen: {error}", file=sys.stderr)
            return 1
        return 0
    if not options.out:
        parser.error("--out is required")
    try:
        descriptions = read_descriptions(options.descriptions)
    except DescriptionError as error:
        print(f"bindgen: {error}", file=sys.stderr)
        return 1
    out = options.out
    for description in descriptions:
        write_if_changed(os.path.join(out, description.header), description_header(description))
        write_if_changed(os.path.join(out, description.unit), description_unit(description))
    for group in GROUPS:
        write_if_changed(os.path.join(out, f"{group}.h"), group_header(group))
        write_if_changed(os.path.join(out, f"{group}.cpp"), group_unit(group, descriptions))
    write_if_changed(os.path.join(out, "lua_stage2d_auto.h"), umbrella_header(descriptions))
    return 0


if __name__ == "__main__":
    sys.exit(main())
