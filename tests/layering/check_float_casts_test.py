"""Tests of scripts/check_float_casts.py on small sources made for each case."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.environ.get("STAGE2D_SOURCE_DIR", "../.."), "scripts"))
import check_float_casts  # noqa: E402


def hits(source, header=None, name="engine/x/Thing.cpp"):
    """The casts the checker reports in `source` (and its header beside it)."""
    with tempfile.TemporaryDirectory(prefix="stage2d-casts-") as root:
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path))
        with open(path, "w", encoding="utf-8") as out:
            out.write(source)
        if header is not None:
            with open(os.path.splitext(path)[0] + ".h", "w", encoding="utf-8") as out:
                out.write(header)
        return [cast for _, cast, _ in check_float_casts.hits_in(root, name)]


class BareFloatCastTest(unittest.TestCase):
    def test_casts_of_floats_are_found_in_every_spelling(self):
        cases = [
            ("float f = 1; int a = static_cast<int>(f);", "static_cast<int>(f)"),
            ("double d = 1; long a = (long)d;", "(long)d"),
            ("float f = 1; int a = int(f);", "int(f)"),
            ("float f = 1; unsigned a = (unsigned int)(f * 2);", "(unsigned int)(f * 2)"),
            ("int n = 3; auto a = static_cast<size_t>(n * 0.5f);", "static_cast<size_t>(n * 0.5f)"),
            ("int a = static_cast<int>(lua_tonumber(L, 2));", "static_cast<int>(lua_tonumber(L, 2))"),
            ("int a = static_cast<int>(std::floor(v));", "static_cast<int>(std::floor(v))"),
            ("int a = static_cast<int>(node->getContentSize().width);",
             "static_cast<int>(node->getContentSize().width)"),
            ("void f(const Vec2& p) { int a = static_cast<int>(p.x); }", "static_cast<int>(p.x)"),
            ("int a = static_cast<GLint>(_frameSize.height);", "static_cast<GLint>(_frameSize.height)"),
            ("float v[2]; uint8_t a = static_cast<uint8_t>(v[1]);", "static_cast<uint8_t>(v[1])"),
        ]
        for source, cast in cases:
            with self.subTest(source=source):
                self.assertEqual(hits(source), [cast])

    def test_a_member_declared_in_the_header_counts(self):
        self.assertEqual(hits("int Thing::f() { return static_cast<int>(_scale); }", "class T { float _scale; };"),
                         ["static_cast<int>(_scale)"])

    def test_integer_operands_and_non_casts_are_left_alone(self):
        cases = [
            "int n = 1; long a = static_cast<long>(n);",
            "std::vector<int> v; int a = static_cast<int>(v.size());",
            "size_t s = sizeof(int);",
            "std::function<int(float)> f;",
            "int (*fn)(float) = nullptr; using F = int(*)(double);",
            "float f = 1; int a = stage2d::truncateToInt32(f);",
            "float f = 1; int a = static_cast<int>(saturateToInt64(f * 2.0));",
            "float f = 1; long a = static_cast<long>(std::lround(f));",
            "// int a = static_cast<int>(1.5f);",
            'const char* s = "(int)1.5";',
            "struct Png { int width; }; Png png; int a = int(png.width);",
            "Record* value; int a = (int)value->count;",
            "void f() { double v = 1; } void g() { uint64_t v = 2; uint32_t a = (uint32_t)v; }",
        ]
        for source in cases:
            with self.subTest(source=source):
                self.assertEqual(hits(source), [])

    def test_the_tree_passes_with_its_lists(self):
        root = os.environ.get("STAGE2D_SOURCE_DIR", "../..")
        self.assertEqual(check_float_casts.main([root]), 0)

    def test_listed_files_still_have_their_casts(self):
        # A pending file whose casts are gone leaves the list.
        root = os.environ.get("STAGE2D_SOURCE_DIR", "../..")
        for relative in sorted(check_float_casts.PENDING_FILES):
            with self.subTest(file=relative):
                self.assertTrue(os.path.exists(os.path.join(root, relative)))
                self.assertTrue(list(check_float_casts.hits_in(root, relative)))


if __name__ == "__main__":
    unittest.main()
