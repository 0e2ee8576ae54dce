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

# Registration order of the script tables, as the engine's interface fixes it.
EXPECTED_ORDER = {
    "Properties": [
        "getVariable", "getString", "getLong", "getNamespace", "getPath", "getMat4", "exists",
        "setString", "getId", "rewind", "setVariable", "getBool", "getColor", "getType",
        "getNextNamespace", "getInt", "getVec3", "getVec2", "getVec4", "getNextProperty",
        "getFloat", "getQuaternionFromAxisAngle", "parseColor", "parseVec3", "parseAxisAngle",
        "parseVec2", "parseVec4",
    ],
    "UserDefault": [
        "setIntegerForKey", "deleteValueForKey", "getFloatForKey", "getBoolForKey",
        "setDoubleForKey", "setFloatForKey", "getStringForKey", "setStringForKey", "flush",
        "getIntegerForKey", "getDoubleForKey", "setBoolForKey", "destroyInstance",
        "getXMLFilePath", "isXMLFileExist",
    ],
    "FileUtils": [
        "fullPathForFilename", "getStringFromFile", "setFilenameLookupDictionary", "removeFile",
        "isAbsolutePath", "renameFile", "getDefaultResourceRootPath", "loadFilenameLookup",
        "isPopupNotify", "getValueVectorFromFile", "getSearchPaths", "writeToFile",
        "getOriginalSearchPaths", "getNewFilename", "listFiles", "getValueMapFromFile",
        "getFileSize", "getValueMapFromData", "removeDirectory", "setSearchPaths",
        "writeStringToFile", "setSearchResolutionsOrder", "addSearchResolutionsOrder",
        "addSearchPath", "writeValueVectorToFile", "isFileExist", "purgeCachedEntries",
        "fullPathFromRelativeFile", "getSuitableFOpen", "writeValueMapToFile", "getFileExtension",
        "setWritablePath", "setPopupNotify", "isDirectoryExist", "setDefaultResourceRootPath",
        "getSearchResolutionsOrder", "createDirectory", "listFilesRecursively", "getWritablePath",
        "destroyInstance", "getInstance",
    ],
}

MINIMAL_CLASS = """
class Thing
  lua      cc.Thing
  native   stage2d::Thing
  base     -
  ref      yes
"""


def parse(text):
    return bindgen.parse(text, "test.binding")


class DescriptionsTest(unittest.TestCase):
    def test_registration_order_matches_the_interface(self):
        found = {}
        for path in sorted(DESCRIPTIONS.glob("*.binding")):
            for cls in bindgen.parse(path.read_text(), str(path)):
                found[cls.key] = [fn.name for fn in cls.functions]
        for key, names in EXPECTED_ORDER.items():
            self.assertEqual(found.get(key), names, key)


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


class OutputTest(unittest.TestCase):
    def test_generation_writes_one_file_per_class_and_registers_bases_first(self):
        text = (MINIMAL_CLASS.replace("Thing", "Child").replace("base     -", "base     cc.Base")
                + MINIMAL_CLASS.replace("Thing", "Base"))
        with tempfile.TemporaryDirectory() as folder:
            description = pathlib.Path(folder) / "things.binding"
            description.write_text(text)
            out = pathlib.Path(folder) / "out"
            self.assertEqual(bindgen.main(["--out", str(out), str(description)]), 0)
            self.assertTrue((out / "lua_stage2d_Child_auto.cpp").exists())
            module = (out / "lua_stage2d_module_auto.cpp").read_text()
            self.assertLess(module.index("lua_stage2d_Base_register"),
                            module.index("lua_stage2d_Child_register"))
            description.write_text(text + "bogus line\n")
            self.assertEqual(bindgen.main(["--out", str(out), str(description)]), 1)


if __name__ == "__main__":
    unittest.main()
