#!/usr/bin/env python3
"""Fails when a float is cast to an integer type with a bare cast.

usage: check_float_casts.py ROOT [--list]

A float outside the integer's range, or NaN, cast to an integer is undefined
behaviour; numbers change type through the named conversions of
engine/foundation/base/NumberConversions.h (truncate, saturate), which say what
happens then. This check reads the sources of engine/, game/ and app/ and
reports every cast to an integer type whose operand looks like a float:

  casts     static_cast<T>(e), C-style (T)e and function-style T(e), where T
            is a built-in or fixed-width integer type (or a GL integer
            typedef).
  floats    the operand e (comments and strings removed) holds a float
            literal (1.5, 2.f, 1e3), a call of a floating-point math function
            (floor, round, sqrt, fmod, ...), a Lua number read
            (lua_tonumber, luaL_checknumber, tolua_tonumber, ...), a field that
            is a float in the engine's value types (.x .y .z .w .width
            .height), or a name declared float/double/GLfloat/lua_Number in
            the same file or in the header of the same name beside it.

It is a heuristic: it does not know C++'s types, so a name declared as a
float somewhere in the file counts as a float everywhere in it. A line that
is a false alarm is listed in FALSE_ALARMS with its reason; files whose owners
still have to convert their casts are listed in PENDING_FILES.

Prints one line per hit ("file:line: cast") and exits 1 when there is any
outside the lists, 0 otherwise. --list prints the hits in PENDING_FILES too
(and still exits 0 for them).
"""

import os
import re
import sys

SCANNED = ("engine", "game", "app")
SUFFIXES = (".h", ".hpp", ".c", ".cc", ".cpp", ".inl")

# The named conversions themselves are made of the casts they replace.
EXEMPT_FILES = {
    "engine/foundation/base/NumberConversions.h",
}

# (file, text found on the line): lines whose operand is not a float although
# the heuristic takes it for one. Keep the reason beside each entry.
FALSE_ALARMS = [
    # The float distances only choose between two integer indexes.
    ("engine/ui/list/ListViewPositioning.cpp", "firstDistance <= lastDistance ? first : last"),
]

# Files whose owners still have to convert their casts (none now; the list
# stays for the next sweep that finds more than one change can mend).
PENDING_FILES: set = set()

INT_TYPES = [
    "unsigned long long", "long long", "unsigned long", "unsigned int", "unsigned short",
    "unsigned char", "signed char", "unsigned", "long", "int", "short", "char",
    "int8_t", "int16_t", "int32_t", "int64_t", "uint8_t", "uint16_t", "uint32_t", "uint64_t",
    "std::int8_t", "std::int16_t", "std::int32_t", "std::int64_t",
    "std::uint8_t", "std::uint16_t", "std::uint32_t", "std::uint64_t",
    "size_t", "std::size_t", "ssize_t", "ptrdiff_t", "std::ptrdiff_t", "intptr_t", "uintptr_t",
    "GLint", "GLuint", "GLsizei", "GLubyte", "GLshort", "GLushort", "GLbyte", "GLenum",
    "lua_Integer", "lua_Unsigned",
]
INT_TYPE = "(?:" + "|".join(re.escape(t).replace(r"\ ", r"\s+") for t in INT_TYPES) + ")"

FLOAT_DECL = re.compile(
    r"\b(?:float|double|GLfloat|GLclampf|GLdouble|lua_Number)\s*[&*]?\s*(?:const\s+)?"
    r"([A-Za-z_]\w*)\s*(?=[=;,)\[{(:])")
FLOAT_LITERAL = re.compile(r"(?<![\w.])(?:\d+\.\d*|\.\d+|\d+(?:\.\d*)?[eE][-+]?\d+|\d+\.?[fF])(?![\w])|"
                           r"(?<![\w.])(?:\d+\.\d*|\.\d+)[fF]?")
FLOAT_CALL = re.compile(
    r"\b(?:std::)?(?:floor|ceil|round|trunc|sqrt|pow|fmod|fabs|sin|cos|tan|asin|acos|atan|atan2|exp|log|"
    r"log2|log10|hypot|floorf|ceilf|roundf|truncf|sqrtf|powf|fmodf|fabsf|sinf|cosf|atan2f|"
    r"lua_tonumber|lua_tonumberx|luaL_checknumber|luaL_optnumber|tolua_tonumber|tolua_tofieldnumber)\s*\(")
# Fields of the engine's float records (Size, Vec2, Rect, ...): only counted on
# a record the file declares, on a name ending in "size"/"Size", on .origin or
# .size, or on a call's result (getContentSize().width): image headers have
# integer widths of their own.
FIELD = r"(?:\.|->)\s*(?:x|y|z|w|width|height)\b(?!\s*\()"
RECORD_DECL = re.compile(
    r"\b(?:Size|Vec2|Vec3|Vec4|Rect|Point|Quaternion)\s*[&*]?\s*(?:const\s+)?([A-Za-z_]\w*)\s*(?=[=;,)\[{(:])")
SIZE_FIELD = re.compile(r"(?:\b\w*[sS]ize|\borigin|\bsize|\))\s*" + FIELD)
# Calls whose result is an integer although they take a float: their operand
# is not the cast's.
INTEGER_CALL = re.compile(
    r"\b(?:stage2d::)?(?:truncateTo\w+|saturateTo\w*|lowBits\w*|stage2d_truncate_\w+|stage2d_saturate_\w+|"
    r"(?:std::)?(?:lround|llround|lrint|llrint)|static_cast\s*<[^<>]*>)\s*\(")


def strip_comments_and_strings(text: str) -> str:
    """Blanks comments, strings and character literals, keeping line breaks."""
    out, i, n = [], 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("".join(ch if ch == "\n" else " " for ch in text[i:j]))
            i = j
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n)
            out.append(c + " " * (j - i - 2) + c if j - i >= 2 else " " * (j - i))
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def balanced(text: str, start: int) -> int:
    """The index after the bracket group opening at `start`, or -1."""
    pairs = {"(": ")", "[": "]", "{": "}"}
    stack = []
    for i in range(start, len(text)):
        c = text[i]
        if c in pairs:
            stack.append(pairs[c])
        elif c in ")]}":
            if not stack or stack.pop() != c:
                return -1
            if not stack:
                return i + 1
    return -1


def unary_operand(text: str, start: int) -> str:
    """The operand of a C-style cast: a bracketed group or a postfix chain."""
    i = start
    while i < len(text) and text[i] in " \t":
        i += 1
    if i < len(text) and text[i] in "-+!~":
        i += 1
    if i < len(text) and text[i] == "(":
        end = balanced(text, i)
        return text[i:end] if end > 0 else ""
    m = re.match(r"[\w:]+(?:\s*(?:\.|->)\s*\w+|\s*\([^;]*?\)|\s*\[[^;]*?\])*", text[i:])
    if not m:
        return ""
    chain = m.group(0)
    # Calls and indexes in the chain may hold nested groups: take them whole.
    j = i
    out = []
    while j < len(text):
        c = text[j]
        if c in "([":
            end = balanced(text, j)
            if end < 0:
                break
            out.append(text[j:end])
            j = end
        elif re.match(r"[\w:]", c):
            out.append(c)
            j += 1
        elif text.startswith("->", j):
            out.append("->")
            j += 2
        elif c == ".":
            out.append(c)
            j += 1
        else:
            break
    return "".join(out) if out else chain


NOT_TYPES = {"return", "case", "else", "goto", "new", "delete", "throw", "co_return", "co_yield", "typedef",
             "using", "namespace", "struct", "class", "enum", "public", "private", "protected", "operator"}
FLOAT_TYPES = {"float", "double", "GLfloat", "GLclampf", "GLdouble", "lua_Number"}


class Declarations:
    """Where each name is declared, and as what: a name's type at a cast is the
    type of its nearest declaration before the cast (a function's own
    `double v` does not make another function's `uint64_t v` a float). Names
    are looked up when a cast asks for them."""

    def __init__(self, text: str, members: tuple = (set(), set())):
        self.text = text
        self.records = set(RECORD_DECL.findall(text)) | members[1]
        self.members = members
        self.at = {}

    def declarations(self, name: str) -> list:
        if name not in self.at:
            found = []
            if re.search(r"\b" + re.escape(name) + r"\b", self.text):
                pattern = re.compile(r"\b([A-Za-z_][\w:]*)\s*[&*]*\s+(?:const\s+)?" + re.escape(name) +
                                     r"\s*(?=[=;,)\[{(:])")
                found = [(m.start(), m.group(1) in FLOAT_TYPES) for m in pattern.finditer(self.text)
                         if m.group(1) not in NOT_TYPES]
            self.at[name] = found
        return self.at[name]

    def is_float(self, name: str, offset: int) -> bool:
        before = [is_float for position, is_float in self.declarations(name) if position < offset]
        if before:
            return before[-1]
        return name in self.members[0]


def float_names(text: str) -> tuple:
    """The names declared as floats, and those declared as float records."""
    return set(FLOAT_DECL.findall(text)), set(RECORD_DECL.findall(text))


def without_integer_calls(operand: str) -> str:
    """The operand with every integer-valued call replaced by 0."""
    while True:
        m = INTEGER_CALL.search(operand)
        if not m:
            return operand
        end = balanced(operand, m.end() - 1)
        if end < 0:
            return operand
        operand = operand[:m.start()] + "0" + operand[end:]


def looks_float(operand: str, names, offset: int) -> bool:
    records = names.records
    operand = without_integer_calls(operand)
    if FLOAT_LITERAL.search(operand) or FLOAT_CALL.search(operand) or SIZE_FIELD.search(operand):
        return True
    if records and re.search(r"\b(?:" + "|".join(map(re.escape, records)) + r")\s*" + FIELD, operand):
        return True
    # A name followed by a call, "." or "->" is a function or a record, not a float.
    for word in re.findall(r"(?<![\w.>])([A-Za-z_]\w*)(?!\w|\s*(?:\(|\.|->))", operand):
        if names.is_float(word, offset):
            return True
    return False


STATIC_CAST = re.compile(r"\bstatic_cast\s*<\s*(?:const\s+)?" + INT_TYPE + r"\s*>\s*\(")
C_CAST = re.compile(r"(?<![\w>\]])\(\s*(?:const\s+)?" + INT_TYPE + r"\s*\)(?=\s*[\w(.+\-!~])")
FUNCTION_CAST = re.compile(r"(?<![\w:<,.>*&])(?<!\bsizeof\()(?<!\balignof\()\b" + INT_TYPE + r"\s*\(")
TYPE_START = re.compile(r"\s*(?:\*|&|\)|const\b|void\b|" + INT_TYPE + r"\b|float\b|double\b|bool\b|"
                        r"std::|unsigned\b|\.\.\.)")


def casts(text: str):
    """(offset, cast text, operand) of every cast to an integer type."""
    for m in STATIC_CAST.finditer(text):
        end = balanced(text, m.end() - 1)
        if end > 0:
            yield m.start(), text[m.start():end], text[m.end():end - 1]
    for m in C_CAST.finditer(text):
        operand = unary_operand(text, m.end())
        if operand:
            yield m.start(), m.group(0) + operand, operand
    for m in FUNCTION_CAST.finditer(text):
        end = balanced(text, m.end() - 1)
        if end < 0:
            continue
        inner = text[m.end():end - 1]
        # A declaration or a function type (int(*)(...), std::function<int(float)>) is no cast.
        if not inner.strip() or TYPE_START.match(inner):
            continue
        before = text[:m.start()].rstrip()
        if before.endswith(("<", ",")) and "std::function" in before[-60:]:
            continue
        yield m.start(), text[m.start():end], inner


def hits_in(root: str, relative: str):
    path = os.path.join(root, relative)
    with open(path, encoding="utf-8", errors="replace") as f:
        raw = f.read()
    text = strip_comments_and_strings(raw)
    members = (set(), set())
    stem, ext = os.path.splitext(path)
    if ext != ".h" and os.path.exists(stem + ".h"):
        with open(stem + ".h", encoding="utf-8", errors="replace") as f:
            members = float_names(strip_comments_and_strings(f.read()))
    names = Declarations(text, members)
    raw_lines = raw.splitlines()
    seen = set()
    for offset, cast, operand in casts(text):
        if not looks_float(operand, names, offset):
            continue
        line = text.count("\n", 0, offset) + 1
        key = (line, cast)
        if key in seen:
            continue
        seen.add(key)
        source_line = raw_lines[line - 1] if line <= len(raw_lines) else ""
        yield line, " ".join(cast.split()), source_line


def source_files(root: str):
    for top in SCANNED:
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs.sort()
            for name in sorted(files):
                if name.endswith(SUFFIXES):
                    yield os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")


def false_alarm(relative: str, source_line: str) -> bool:
    return any(relative == file and text in source_line for file, text in FALSE_ALARMS)


def main(argv=None) -> int:
    args = sys.argv[1:] if argv is None else argv
    if not args:
        print(__doc__)
        return 2
    root, show_pending = args[0], "--list" in args[1:]
    failures = 0
    for relative in source_files(root):
        if relative in EXEMPT_FILES:
            continue
        pending = relative in PENDING_FILES
        for line, cast, source_line in hits_in(root, relative):
            if false_alarm(relative, source_line):
                continue
            if pending:
                if show_pending:
                    print(f"{relative}:{line}: {cast} (pending)")
                continue
            print(f"{relative}:{line}: {cast}")
            failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
