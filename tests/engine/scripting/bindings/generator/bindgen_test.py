"""Tests of the binding generator: the descriptions it reads, what it refuses,
and the code shape it writes."""

import os
import pathlib
import sys
import tempfile
import unittest

ROOT = pathlib.Path(os.environ.get("STAGE2D_SOURCE_DIR", pathlib.Path(__file__).parents[5]))
sys.path.insert(0, str(ROOT / "engine/scripting/bindings/generator"))

import bindgen  # noqa: E402

DESCRIPTIONS = ROOT / "engine/scripting/bindings/descriptions"

# The binding tables the descriptions must match, one file per class (see
# TablesTest for the format). They are data: nothing here reads anything else.
TABLES = pathlib.Path(__file__).parent / "tables"

MINIMAL_CLASS = """
class Thing
  lua      cc.Thing
  native   stage2d::Thing
  base     -
  ref      yes
"""


def parse(text):
    return bindgen.parse(text, "test.binding")


def read_table(path):
    """A class's binding table:

        class LUATYPE base BASE|- functions N
        NAME method|static plain|overloaded expect N forms N [message TEXT]
        ...                                   (registration order)
        manual NAME                           (hand-written, in storing order)
    """
    lines = [line.split() for line in path.read_text().splitlines() if line.strip()]
    head = lines[0]
    assert head[0] == "class" and head[2] == "base" and head[4] == "functions", path
    table = {"lua": head[1], "base": "" if head[3] == "-" else head[3], "count": int(head[5]),
             "functions": [], "manual": []}
    for words in lines[1:]:
        if words[0] == "manual":
            table["manual"].append(words[1])
            continue
        row = {"name": words[0], "kind": words[1], "overloaded": words[2] == "overloaded",
               "expect": int(words[4]), "forms": int(words[6])}
        if len(words) > 7:
            row["message"] = " ".join(words[8:])
        table["functions"].append(row)
    return table


class TablesTest(unittest.TestCase):
    """Each described class against its binding table: names, order, kinds,
    overloads, expected counts, form counts, message names, hand-written joins."""

    def setUp(self):
        self.described = {}
        for path in sorted(DESCRIPTIONS.glob("*.binding")):
            for cls in bindgen.parse(path.read_text(), str(path)):
                self.described[cls.lua] = cls

    def test_every_table_is_described_as_it_stands(self):
        tables = sorted(TABLES.glob("*.table"))
        self.assertTrue(tables)
        for path in tables:
            table = read_table(path)
            with self.subTest(table=table["lua"]):
                cls = self.described.get(table["lua"])
                self.assertIsNotNone(cls, f"{table['lua']} is not described")
                self.assertEqual(cls.base, table["base"])
                self.assertEqual(len(table["functions"]), table["count"], "the table's own count")
                self.assertEqual([fn.name for fn in cls.functions],
                                 [row["name"] for row in table["functions"]])
                for fn, row in zip(cls.functions, table["functions"]):
                    self.assertEqual(
                        (fn.kind, fn.overloaded, fn.expect, len(fn.forms)),
                        (row["kind"], row["overloaded"], row["expect"], row["forms"]), fn.name)
                    if "message" in row:
                        self.assertEqual(cls.script_name(fn), row["message"])
                self.assertEqual(cls.manual, table["manual"])


class RefusalTest(unittest.TestCase):
    def assert_refused(self, text, fragment):
        with self.assertRaises(bindgen.DescriptionError) as caught:
            parse(MINIMAL_CLASS + text)
        self.assertIn(fragment, str(caught.exception))
        self.assertRegex(str(caught.exception), r"^test\.binding:\d+: ")

    def test_descriptions_it_cannot_honour_fail_loudly(self):
        cases = [
            ("method f -> bool\n  () = self->f()\n", "expect N"),
            ("method f -> bool ; expect 0\n  (widget w) = self->f(w)\n", "unknown argument kind"),
            ("method f -> blob ; expect 0\n  () = self->f()\n", "unknown result kind"),
            ("method f -> bool ; expect 0\n  () = self->f()\nmethod f -> bool ; expect 0\n  () = self->g()\n",
             "registered twice"),
            ("method f -> bool ; expect 1\n  (int a) = self->f(a)\n  (string b) = self->f(b)\n",
             "say 'overloaded'"),
            ("method f -> bool ; expect 0\n  (int a, int b) = x\n  (int a) = y\n", "rise in count"),
            ("method f ; expect 0\n  () = self->f()\n", "without a result kind"),
            ("method f -> bool ; expect 0\n  (int self) = f()\n", "bad argument name"),
            ("method f -> bool ; expect 0 ; colour red\n  () = f()\n", "bad option"),
            ("method f -> bool ; expect 0\n", "has no form"),
        ]
        for text, fragment in cases:
            with self.subTest(text=text):
                self.assert_refused(text, fragment)

    def test_constructors_of_plain_classes_are_refused(self):
        text = MINIMAL_CLASS.replace("ref      yes", "ref      no")
        with self.assertRaises(bindgen.DescriptionError):
            parse(text + "constructor new ; expect 0\n  () = new stage2d::Thing()\n")

    def test_class_needs_its_properties(self):
        with self.assertRaises(bindgen.DescriptionError):
            parse("class Thing\n  lua cc.Thing\n  ref yes\n")


class ShapeTest(unittest.TestCase):
    def generate(self, text):
        (cls,) = parse(MINIMAL_CLASS + text)
        return "\n".join(bindgen.function_code(cls, fn) for fn in cls.functions)

    def test_wrong_count_texts_differ_by_kind(self):
        cases = [
            ("method f -> bool ; expect 0\n  () = self->f()\n",
             r'"%s has wrong number of arguments: %d, was expecting %d \n"'),
            ("static f -> bool ; expect 0\n  () = f()\n",
             r'"%s has wrong number of arguments: %d, was expecting %d\n "'),
            ("overloaded static f -> bool ; expect 0\n  () = f()\n",
             r'"%s has wrong number of arguments: %d, was expecting %d"'),
            ("overloaded method f -> bool ; expect 0\n  () = f()\n",
             r'"%s has wrong number of arguments: %d, was expecting %d \n"'),
        ]
        for text, expected in cases:
            with self.subTest(text=text):
                self.assertIn(expected, self.generate(text))

    def test_names_in_messages(self):
        code = self.generate(
            "method endToLua -> self ; expect 0 ; message cc.Thing:end ; function lua_stage2d_Thing_end\n"
            "  () = self->end()\n"
            "constructor new ; expect 0\n  () = new stage2d::Thing()\n")
        self.assertIn('"lua_stage2d_Thing_end", ', code)
        self.assertIn('"cc.Thing:end", argc, 0', code)
        self.assertIn("int lua_stage2d_Thing_constructor(lua_State* L)", code)
        self.assertIn('"cc.Thing:Thing", argc, 0', code)
        self.assertIn("object->autorelease();", code)

    def test_plain_forms_run_every_conversion_and_overloads_stop_at_the_first(self):
        plain = self.generate("method f -> bool ; expect 2\n  (int a, int b) = self->f(a, b)\n")
        self.assertIn("ok &= luaval_to_int32(L, 2, &a", plain)
        self.assertIn("ok &= luaval_to_int32(L, 3, &b", plain)
        self.assertIn("kInvalidArguments", plain)
        overloaded = self.generate(
            "overloaded method f -> bool ; expect 2\n  (int a, int b) = self->f(a, b)\n")
        self.assertIn("if (luaval_to_int32(L, 2, &a", overloaded)
        self.assertIn(") && luaval_to_int32(L, 3, &b", overloaded)
        self.assertNotIn("kInvalidArguments", overloaded)

    def test_receiver_is_checked_only_for_methods(self):
        self.assertIn("receiver<stage2d::Thing>", self.generate("method f -> bool ; expect 0\n  () = f()\n"))
        self.assertNotIn("receiver<", self.generate("static f -> bool ; expect 0\n  () = f()\n"))


class DerivationTest(unittest.TestCase):
    """Forms without an expression call the engine function of the same name."""

    def generate(self, text, base=MINIMAL_CLASS):
        (cls,) = parse(base + text)
        return "\n".join(bindgen.function_code(cls, fn) for fn in cls.functions)

    def test_kinds_say_how_the_engine_receives_them(self):
        cases = [
            ("method f -> self ; expect 2\n  (cstring key, float value)\n",
             "self->f(key.c_str(), static_cast<float>(value));"),
            ("overloaded method f -> bool ; expect 1\n  (string path, callback done)\n",
             "self->f(path)"),
            ("method f -> self ; expect 1\n  (string path | false, 3)\n", "self->f(path, false, 3);"),
            ("static make -> object:cc.Thing ; expect 1\n  (int n)\n", "stage2d::Thing::make(n)"),
            ("method endToLua -> self ; expect 0 ; native end\n  ()\n", "self->end();"),
            ("method f -> self ; expect 1\n  (objects:cc.Node:stage2d::Node nodes)\n",
             "self->f(nodes);"),
            ("constructor new ; expect 1\n  (int n)\n", "auto* object = new stage2d::Thing(n);"),
            # A present object refuses nil: the engine never receives a null pointer.
            ("method f -> self ; expect 1\n  (present:cc.Node:stage2d::Node child)\n",
             "&child, \"cc.Thing:f\") && child != nullptr)"),
        ]
        for text, expected in cases:
            with self.subTest(text=text):
                self.assertIn(expected, self.generate(text))

    def test_comments_follow_derived_forms(self):
        code = self.generate("method f -> self ; expect 1   # the header\n  (int n)   # the form\n")
        self.assertIn("self->f(n);", code)

    def test_native_names_the_function_in_messages_and_cpp(self):
        code = self.generate("method endToLua -> self ; expect 0 ; native end\n  ()\n")
        self.assertIn("int lua_stage2d_Thing_end(lua_State* L)", code)
        self.assertIn('"cc.Thing:end", argc, 0', code)
        renamed = MINIMAL_CLASS.replace("  ref      yes", "  ref      yes\n  names    Other")
        code = self.generate("method f -> self ; expect 0\n  ()\nconstructor new ; expect 0\n  ()\n",
                             renamed)
        self.assertIn("int lua_stage2d_Other_f(lua_State* L)", code)
        self.assertIn('"cc.Other:Other", argc, 0', code)

    def test_forms_that_never_convert_call_nothing(self):
        code = self.generate("method getPath -> bool ; expect 2\n  (cstring name, never path)\n"
                             "overloaded method g -> bool ; expect 1\n  (never a)\n  (int b)\n")
        self.assertNotIn("self->getPath(", code)
        self.assertIn("[[maybe_unused]] auto* self", code)
        self.assertIn("static_cast<void>(false);", code)
        self.assertIn("self->g(b)", code)

    def test_engine_exceptions_are_caught_before_the_script_error(self):
        code = self.generate("method f -> bool ; expect 0\n  ()\n")
        self.assertLess(code.index("stage2d::bindings::attempt(failure, [&]() -> int {"),
                        code.index("self->f()"))
        self.assertIn("stage2d::bindings::finish(L, status, failure,", code)

    def test_objects_are_held_from_before_the_receiver_until_before_the_script_error(self):
        # finish() may long-jump: what the call holds is given back first.
        # The function opens its own scope, so it is registered without one.
        code = self.generate("method f -> self ; expect 1\n  (object:cc.Node:stage2d::Node n)\n")
        self.assertLess(code.index("stage2d::enterBoundCall()"), code.index("stage2d::bindings::receiver<"))
        self.assertLess(code.index("stage2d::leaveBoundCall(holds);"), code.index("stage2d::bindings::finish("))
        (cls,) = parse(MINIMAL_CLASS + "method f -> self ; expect 0\n  ()\n")
        self.assertIn('tolua_scopedfunction(L, "f", lua_stage2d_Thing_f);', bindgen.register_code(cls))

    def test_refused_conversions_can_give_the_failure_result(self):
        code = self.generate("method write -> bool ; expect 1 ; refused false\n  (map m)\n")
        self.assertIn("if (!ok) {\n        tolua_pushboolean(L, static_cast<bool>(false));", code)
        self.assertNotIn("kInvalidArguments", code)
        for text in ("overloaded method w -> bool ; expect 1 ; refused false\n  (map m)\n",
                     "method w -> self ; expect 1 ; refused false\n  (map m)\n"):
            with self.assertRaisesRegex(bindgen.DescriptionError, "'refused' needs"):
                parse(MINIMAL_CLASS + text)

    def test_manual_functions_join_or_replace_in_the_final_table(self):
        (cls,) = parse(MINIMAL_CLASS + "method f -> bool ; expect 0\n  ()\nmanual f\nmanual g\n")
        self.assertEqual(cls.final_table(), ["f", "g"])
        self.assertNotIn("\"g\"", bindgen.register_code(cls))  # registered by hand, later


class LifetimeTest(unittest.TestCase):
    """Script code run by a conversion may destroy the receiver or an object
    argument: they are checked alive after the conversions, before the call."""

    def generate(self, text):
        (cls,) = parse(MINIMAL_CLASS + text)
        return [bindgen.function_code(cls, fn) for fn in cls.functions]

    def test_objects_are_checked_alive_between_the_last_conversion_and_the_call(self):
        receiver_check = "if (stage2d::bindings::receiverGone(selfProxy)) return stage2d::bindings::kReceiverGone;"
        cases = [
            # (description, call, checks expected before the call)
            ("method f -> self ; expect 1\n  (vec2 p)\n", "self->f(p);", [receiver_check]),
            ("method f -> self ; expect 2\n  (object:cc.Node:stage2d::Node a, vec2 p)\n", "self->f(a, p);",
             [receiver_check, "if (stage2d::bindings::gone(L, 2, a)) return failure.lost(2);"]),
            ("method f -> self ; expect 3\n  (string s, int n, present:cc.Node:stage2d::Node a)\n",
             "self->f(s, n, a);", [receiver_check, "if (stage2d::bindings::gone(L, 4, a)) return failure.lost(4);"]),
            ("static f -> bool ; expect 2\n  (object:cc.Node:stage2d::Node a, rect r)\n", "stage2d::Thing::f(a, r)",
             ["if (stage2d::bindings::gone(L, 2, a)) return failure.lost(2);"]),
            ("overloaded method f -> self ; expect 1\n  (int n)\n  (vec2 p)\n", "self->f(p);", [receiver_check]),
        ]
        for text, call, checks in cases:
            with self.subTest(text=text):
                (code,) = self.generate(text)
                conversions = code.rindex("luaval_to_")
                for check in checks:
                    self.assertLess(conversions, code.index(check))
                    self.assertLess(code.index(check), code.index(call))
                if not text.startswith("method") and not text.startswith("overloaded method"):
                    self.assertNotIn("selfProxy", code)

    def test_forms_whose_conversions_run_no_script_code_check_nothing(self):
        plain, overloaded, never = self.generate(
            "method f -> self ; expect 2\n  (int n, string s)\n"
            "overloaded method g -> self ; expect 1\n  (int n)\n  (vec2 p)\n"
            "method h -> bool ; expect 1\n  (vec2 p, never q)\n")
        self.assertNotIn("Gone(", plain)
        self.assertNotIn("selfProxy", plain)  # the receiver is read as before
        # Only the form with a table checks: the number form is untouched.
        self.assertEqual(overloaded.count("receiverGone("), 1)
        self.assertLess(overloaded.index("self->g(n)"), overloaded.index("receiverGone("))
        self.assertNotIn("Gone(", never)

    def test_owned_results_are_tied_to_the_receiver_or_to_the_class(self):
        method, static = self.generate("method child -> owned:cc.Part ; expect 0\n  ()\n"
                                       "static shared -> owned:cc.Part ; expect 0\n  ()\n")
        self.assertIn('stage2d::bindings::pushOwnedByReceiver(L, self->child(), "cc.Part");', method)
        self.assertIn('stage2d::bindings::pushOwnedByClass(L, stage2d::Thing::shared(), "cc.Part", "cc.Thing");',
                      static)
        with self.assertRaisesRegex(bindgen.DescriptionError, "unknown result kind 'owned:'"):
            parse(MINIMAL_CLASS + "method f -> owned: ; expect 0\n  ()\n")


    def test_results_under_the_receivers_own_type_are_checked_at_compile_time(self):
        own, other = self.generate("method copy -> object:cc.Thing ; expect 0\n  ()\n"
                                   "method part -> object:cc.Part ; expect 0\n  ()\n")
        self.assertIn('stage2d::bindings::pushAsOwnClass<stage2d::Thing>(L, "cc.Thing", self->copy());', own)
        self.assertIn('object_to_luaval(L, "cc.Part", self->part());', other)


class RunTest(unittest.TestCase):
    """What only the whole set of descriptions can refuse."""

    def check(self, *texts):
        descriptions = [bindgen.parse_description(text, f"d{n}.binding") for n, text in enumerate(texts)]
        bindgen.check_run(descriptions)

    def test_bases_must_be_described_or_declared_external(self):
        child = MINIMAL_CLASS.replace("Thing", "Child").replace("base     -", "base     cc.Nod")
        with self.assertRaisesRegex(bindgen.DescriptionError, r"^d0\.binding:\d+: base 'cc.Nod'"):
            self.check(child)
        self.check("external cc.Nod\n" + child)
        self.check(child, MINIMAL_CLASS.replace("Thing", "Nod"))

    def test_a_base_registered_by_a_later_group_is_refused(self):
        child = ("group register_cc_module\n"
                 + MINIMAL_CLASS.replace("Thing", "Child").replace("base     -", "base     ccui.Widget"))
        widget = "group register_ccui_module\n" + MINIMAL_CLASS.replace("cc.Thing", "ccui.Widget")
        with self.assertRaisesRegex(bindgen.DescriptionError, "registered by register_ccui_module"):
            self.check(child, widget)

    def test_groups_and_duplicates(self):
        with self.assertRaisesRegex(bindgen.DescriptionError, "unknown group"):
            self.check("group register_everything\n" + MINIMAL_CLASS)
        with self.assertRaisesRegex(bindgen.DescriptionError, "before the classes"):
            self.check(MINIMAL_CLASS + "group register_ccui_module\n")
        with self.assertRaisesRegex(bindgen.DescriptionError, "described twice"):
            self.check(MINIMAL_CLASS, MINIMAL_CLASS)


class ExpressivenessTest(unittest.TestCase):
    """What the binding tables of every module ask of the descriptions."""

    def test_classes_of_other_modules_carry_their_module_word(self):
        text = (MINIMAL_CLASS.replace("cc.Thing", "ccexp.Thing").replace("ref      yes",
                "ref      yes\n  module   ccexp\n  word     experimental")
                + "method getTileAt -> bool ; expect 1\n  (int x) = self->f(x)\n")
        (cls,) = parse(text)
        code = bindgen.function_code(cls, cls.functions[0])
        self.assertIn("int lua_stage2d_experimental_Thing_getTileAt(lua_State* L)", code)
        self.assertIn('"ccexp.Thing:getTileAt", argc, 1', code)
        self.assertIn("int lua_stage2d_experimental_Thing_register(", bindgen.register_code(cls))
        base = parse(MINIMAL_CLASS.replace("Thing", "Node"))[0]
        cls.base = "cc.Node"
        cls.group = base.group = "register_ccexp_module"
        description = bindgen.Description("t.binding", "register_ccexp_module", [cls, base])
        module = bindgen.group_unit("register_ccexp_module", [description])
        # The base is registered first, in its own module; each module is declared once.
        self.assertEqual(module.count('tolua_module(L, "ccexp", 0);'), 1)
        self.assertLess(module.index("lua_stage2d_Node_register"),
                        module.index('tolua_beginmodule(L, "ccexp");'))
        self.assertLess(module.index('tolua_beginmodule(L, "ccexp");'),
                        module.index("lua_stage2d_experimental_Thing_register"))

    def test_plain_classes_made_by_scripts_are_owned_and_collected(self):
        text = (MINIMAL_CLASS.replace("ref      yes", "ref      no\n  collector auto")
                + "constructor new ; expect 0\n  () = new stage2d::Thing()\n")
        (cls,) = parse(text)
        code = bindgen.function_code(cls, cls.functions[0])
        self.assertIn("tolua_register_gc(L, lua_gettop(L));", code)
        self.assertNotIn("autorelease", code)
        self.assertIn("stage2d::bindings::collect<stage2d::Thing>", bindgen.register_code(cls))

    def test_conversions_that_run_script_code_are_protected_beside_cpp_locals(self):
        (cls,) = parse(MINIMAL_CLASS + "method f -> bool ; expect 2\n"
                       "  (string s, vec2 p) = self->f(s, p)\n"
                       "method g -> bool ; expect 2\n  (int n, vec2 p) = self->g(n, p)\n"
                       "overloaded method h -> bool ; expect 2\n"
                       "  (strings s, object:cc.Node:stage2d::Node n) = self->h(s, n)\n")
        f, g, h = (bindgen.function_code(cls, fn) for fn in cls.functions)
        self.assertIn("protectedConversion(L, 3, raised, [&](lua_State* S, int i) "
                      "{ return luaval_to_vec2(S, i, &p", f)
        self.assertIn("if (raised) return stage2d::bindings::kRaised;", f)
        self.assertNotIn("protectedConversion", g)  # nothing to long-jump over
        self.assertIn("luaval_to_object<stage2d::Node>(S, i,", h)
        self.assertIn("if (raised) return stage2d::bindings::kRaised;", h)

    def test_every_argument_and_result_kind_compiles(self):
        """Generates one function per kind against a probe class and compiles it."""
        import shutil
        import subprocess
        compiler = shutil.which("c++") or shutil.which("g++")
        if not compiler:
            self.skipTest("no C++ compiler")
        lua_flags = subprocess.run(["pkg-config", "--cflags", "lua5.3", "freetype2"], capture_output=True,
                                   text=True).stdout.split()
        lines = [MINIMAL_CLASS.replace("ref      yes", "ref      no\n  collector auto")
                 .replace("base     -", "base     -\n  include  probe.h")]
        lines.append("constructor new ; expect 0\n  () = new stage2d::Thing()\n")
        for kind in sorted(bindgen.ARG_KINDS):
            use = "0" if kind in ("callback", "completion", "never") else "a"  # none is read
            lines.append(f"method take_{kind} -> self ; expect 1\n  ({kind} a) = self->take({use})\n")
        lines.append("method take_object -> self ; expect 1\n"
                     "  (object:cc.Made:stage2d::Made a) = self->take(a)\n")
        lines.append("overloaded method take_both -> self ; expect 2\n"
                     "  (string s, object:cc.Made:stage2d::Made a) = self->take(a)\n"
                     "  (string s, vec2 p) = self->take(p)\n")
        lines.append("method take_present -> self ; expect 1\n"
                     "  (present:cc.Made:stage2d::Made a) = self->take(a)\n")
        lines.append("method take_objects -> self ; expect 1\n"
                     "  (objects:cc.Made:stage2d::Made a) = self->take(a)\n")
        lines.append("method take_listed -> self ; expect 1\n"
                     "  (listed:stage2d::Made a) = self->take(a)\n")
        lines.append("method take -> self ; expect 2\n  (cstring a, float b | 1)\n")
        lines.append("method give_object -> object:cc.Made ; expect 0\n"
                     "  () = self->give<stage2d::Made*>()\n")
        lines.append("method give_owned -> owned:cc.Made ; expect 0\n"
                     "  () = self->give<stage2d::Made*>()\n")
        lines.append("static give_shared -> owned:cc.Made ; expect 0\n"
                     "  () = stage2d::Thing().give<stage2d::Made*>()\n")
        for kind in sorted(bindgen.OUT_KINDS):
            lines.append(f"method out_{kind} -> self ; expect 1\n  (out:{kind} a) = self->take(a)\n")
        for kind in sorted(bindgen.RESULT_PUSH):
            if kind not in ("self", "none"):
                lines.append(f"method give_{kind} -> {kind} ; expect 0\n"
                             f"  () = self->give<result_{kind}>()\n")
        lines.append("class Made\n  lua      cc.Made\n  native   stage2d::Made\n  base     -\n"
                     "  ref      yes\n"
                     "constructor new ; expect 1\n  (int n) = new stage2d::Made()\n")
        probe = """#pragma once
#include <map>
#include <string>
#include <vector>
#include "foundation/base/Value.h"
#include "foundation/base/Vector.h"
#include "foundation/base/Ref.h"
#include "foundation/base/Types.h"
#include "foundation/math/AffineTransform.h"
#include "foundation/math/Mat4.h"
#include "foundation/math/Quaternion.h"
#include "foundation/math/Vec2.h"
#include "foundation/math/Vec3.h"
#include "foundation/math/Vec4.h"
#include "scripting/bindings/TextBindingSupport.h"
namespace stage2d {
struct Thing {
  template <class T> void take(const T&) {}
  void take(const char*, float, int) {}
  template <class T> T give() { return T(); }
};
struct Made : Ref {};
}
"""
        with tempfile.TemporaryDirectory() as folder:
            folder = pathlib.Path(folder)
            (folder / "probe.h").write_text(probe)
            (folder / "probe.binding").write_text("\n".join(lines))
            self.assertEqual(bindgen.main(["--out", str(folder), str(folder / "probe.binding")]), 0)
            source = (folder / "lua_stage2d_probe_auto.cpp").read_text()
            aliases = "".join(
                f"using result_{name} = {ctype};\n" for name, ctype in RESULT_TYPES.items())
            source = source.replace('#include "probe.h"\n', '#include "probe.h"\n' + aliases, 1)
            (folder / "probe.cpp").write_text(source)
            for unit in ("probe.cpp", "register_cc_module.cpp", "register_spine_module.cpp"):
                result = subprocess.run(
                    [compiler, "-std=c++20", "-fsyntax-only", "-Wall", "-Werror", f"-I{folder}",
                     f"-I{ROOT / 'engine'}", f"-I{ROOT}", *lua_flags, str(folder / unit)],
                    capture_output=True, text=True)
                self.assertEqual(result.returncode, 0, unit + "\n" + result.stderr[-4000:])


# The C++ type a probe method returns for each result kind.
RESULT_TYPES = {
    "bool": "bool", "number": "double", "string": "std::string", "cstring": "const char*",
    "vec2": "stage2d::Vec2", "vec3": "stage2d::Vec3", "vec4": "stage2d::Vec4",
    "size": "stage2d::Size", "rect": "stage2d::Rect", "color3b": "stage2d::Color3B",
    "color4b": "stage2d::Color4B", "color4f": "stage2d::Color4F", "mat4": "stage2d::Mat4",
    "quaternion": "stage2d::Quaternion", "blendfunc": "stage2d::BlendFunc",
    "affinetransform": "stage2d::AffineTransform", "map": "stage2d::ValueMap",
    "mapintkey": "stage2d::ValueMapIntKey", "vector": "stage2d::ValueVector",
    "value": "stage2d::Value", "strings": "std::vector<std::string>", "ints": "std::vector<int>",
    "floats": "std::vector<float>", "ushorts": "std::vector<unsigned short>",
    "stringmap": "std::map<std::string, std::string>",
    "objects": "stage2d::Vector<stage2d::Ref*>",
    "ttfconfig": "stage2d::TTFConfig",
    "fontdefinition": "stage2d::FontDefinition",
}


class RegistrationOrderTest(unittest.TestCase):
    """Module "cc" is filled in its fixed order, whatever files describe it."""

    @staticmethod
    def registered(group, descriptions):
        """The script types in the order the group's generated code registers them."""
        by_register = {cls.register_name: cls.lua for d in descriptions for cls in d.classes}
        unit = bindgen.group_unit(group, descriptions)
        return [by_register[line.strip()[:-len("(L);")]] for line in unit.splitlines()
                if line.strip().endswith("_register(L);")]

    def test_described_classes_follow_the_fixed_order_and_unlisted_ones_come_last(self):
        def thing(name, base="-"):
            return MINIMAL_CLASS.replace("Thing", name).replace("base     -", f"base     {base}")
        first = bindgen.parse_description("external cc.Node\n" + thing("Extra") + thing("Scheduler")
                                          + thing("Layer", "cc.Node"), "first.binding")
        second = bindgen.parse_description(thing("Director") + thing("Node"), "second.binding")
        bindgen.check_run([first, second])
        self.assertEqual(self.registered("register_cc_module", [first, second]),
                         ["cc.Node", "cc.Director", "cc.Scheduler", "cc.Layer", "cc.Extra"])

    def test_the_project_descriptions_register_module_cc_in_the_fixed_order(self):
        descriptions = bindgen.read_descriptions(sorted(str(p) for p in DESCRIPTIONS.glob("*.binding")))
        rank = bindgen.cc_registration_rank()
        self.assertEqual(len(rank), 264)
        registered = [lua for lua in self.registered("register_cc_module", descriptions) if lua.startswith("cc.")]
        self.assertTrue(registered)
        self.assertEqual(registered, sorted(registered, key=lambda lua: rank.get(lua, len(rank))))
        # The fixed order itself puts every described class after its base.
        bases = {cls.lua: cls.base for d in descriptions for cls in d.classes}
        for lua, base in bases.items():
            if lua in rank and base in rank:
                self.assertLess(rank[base], rank[lua], lua)

    def test_the_project_descriptions_register_module_ccui_in_its_fixed_order(self):
        descriptions = bindgen.read_descriptions(sorted(str(p) for p in DESCRIPTIONS.glob("*.binding")))
        module, path = bindgen.ORDERED_GROUPS["register_ccui_module"]
        rank = bindgen.registration_rank(path)
        self.assertEqual((module, len(rank)), ("ccui", 35))
        self.assertEqual((min(rank, key=rank.get), max(rank, key=rank.get)),
                         ("ccui.Widget", "ccui.RelativeLayoutParameter"))
        registered = self.registered("register_ccui_module", descriptions)
        self.assertEqual(registered[:3], ["ccui.Widget", "ccui.Layout", "ccui.RelativeBox"])
        self.assertEqual(registered, sorted(registered, key=lambda lua: rank.get(lua, len(rank))))


class OutputTest(unittest.TestCase):
    def test_generation_writes_one_file_per_description_and_registers_bases_first(self):
        text = (MINIMAL_CLASS.replace("Thing", "Child").replace("base     -", "base     cc.Base")
                + MINIMAL_CLASS.replace("Thing", "Base"))
        with tempfile.TemporaryDirectory() as folder:
            description = pathlib.Path(folder) / "things.binding"
            description.write_text(text)
            out = pathlib.Path(folder) / "out"
            self.assertEqual(bindgen.main(["--out", str(out), str(description)]), 0)
            # One translation unit per description file, holding its classes.
            unit = (out / "lua_stage2d_things_auto.cpp").read_text()
            self.assertIn("int lua_stage2d_Child_register(", unit)
            self.assertIn("int lua_stage2d_Base_register(", unit)
            module = (out / "register_cc_module.cpp").read_text()
            self.assertLess(module.index("lua_stage2d_Base_register"),
                            module.index("lua_stage2d_Child_register"))
            # Its own header declares its functions; the umbrella includes every header.
            self.assertIn("int lua_stage2d_Child_register(lua_State* L);",
                          (out / "lua_stage2d_things_auto.h").read_text())
            umbrella = (out / "lua_stage2d_auto.h").read_text()
            for name in ["lua_stage2d_things_auto.h", *(f"{g}.h" for g in bindgen.GROUPS)]:
                self.assertIn(f'#include "{name}"', umbrella)
            # Every file the build expects is written, groups without classes included.
            listed = bindgen.outputs([str(description)])
            self.assertEqual(sorted(listed), sorted(p.name for p in out.iterdir()))
            description.write_text(text + "bogus line\n")
            self.assertEqual(bindgen.main(["--out", str(out), str(description)]), 1)

    def test_the_inventory_lists_every_class_with_its_functions_counts_and_manual_names(self):
        import shutil
        import subprocess
        text = MINIMAL_CLASS + ("constructor new ; expect 0\n  ()\n"
                                "overloaded method move -> self ; expect 1\n  (float x)\n  (float x, float y)\n"
                                "static make -> object:cc.Thing ; expect 0\n  ()\n"
                                "manual hook\n")
        with tempfile.TemporaryDirectory() as folder:
            description = pathlib.Path(folder) / "things.binding"
            description.write_text(text)
            inventory = pathlib.Path(folder) / "inventory.lua"
            self.assertEqual(bindgen.main(["--inventory", str(inventory), str(description)]), 0)
            written = inventory.read_text()
            self.assertIn('["cc.Thing"] = {', written)
            self.assertIn('["move"] = { kind = "method", max = 2 },', written)
            self.assertIn('["make"] = { kind = "static", max = 0 },', written)
            self.assertIn('["new"] = { kind = "constructor", max = 0 },', written)
            self.assertIn('manual = { "hook" },', written)
            lua = shutil.which("lua5.3")
            if lua:
                check = ('local t = dofile(arg[1]).["cc.Thing"] '
                         'assert(t.functions.move.max == 2 and t.manual[1] == "hook" and t.ref == true)')
                check = check.replace(").[", ")[")
                result = subprocess.run([lua, "-e", check.replace("arg[1]", repr(str(inventory)))],
                                        capture_output=True, text=True)
                self.assertEqual(result.returncode, 0, result.stderr)


if __name__ == "__main__":
    unittest.main()
