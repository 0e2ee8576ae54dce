#!/usr/bin/env python3
"""Build time of the generated bindings, and what it projects for more functions.

usage: binding_build_time.py BUILD_DIR [--scale 1,4,8] [--jobs 4]

Takes the compile command of a generated binding file from BUILD_DIR's
compile_commands.json (so the figures are those of that tree: debug with
sanitizers for build/test, optimised for build/release), then

1. compiles each generated translation unit of the current descriptions
   (without the compiler cache) and reports lines, functions and seconds;
2. compiles synthetic descriptions made of N renamed copies of the file-system
   class (its mix of plain, overloaded, container and callback forms) in one
   file, to show how the time of one file grows with its function count;
3. fits seconds per function and projects the serial and the parallel time
   for 3,000 functions spread over files of about 300 functions.
"""

import argparse
import json
import os
import pathlib
import re
import shlex
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parents[2]
GENERATOR = ROOT / "engine/scripting/bindings/generator"
DESCRIPTIONS = ROOT / "engine/scripting/bindings/descriptions"
sys.path.insert(0, str(GENERATOR))

import bindgen  # noqa: E402


def compile_command(build_dir: pathlib.Path):
    """The command that compiles one generated file, as a template."""
    entries = json.loads((build_dir / "compile_commands.json").read_text())
    for entry in entries:
        if re.search(r"generated/lua_stage2d_\w+_auto\.cpp$", entry["file"]):
            words = shlex.split(entry["command"]) if "command" in entry else entry["arguments"]
            return entry["directory"], words, entry["file"]
    raise SystemExit("no generated binding file in compile_commands.json")


def compile_time(directory, words, original, source: pathlib.Path, include: pathlib.Path) -> float:
    command = []
    skip = False
    for word in words:
        if skip:
            skip = False
            continue
        if word in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
            continue
        if word in ("-MD", "-MMD") or word.endswith("ccache"):
            continue
        command.append(str(source) if word == original else word)
    command += ["-o", os.devnull, f"-I{include}"]
    env = dict(os.environ, CCACHE_DISABLE="1")
    start = time.perf_counter()
    subprocess.run(command, cwd=directory, env=env, check=True)
    return time.perf_counter() - start


def generate(paths, out: pathlib.Path):
    if bindgen.main(["--out", str(out), *map(str, paths)]) != 0:
        raise SystemExit("the generator refused the descriptions")


def function_count(path: pathlib.Path) -> int:
    return sum(len(cls.functions) for cls in bindgen.parse(path.read_text(), str(path)))


def synthetic(copies: int, folder: pathlib.Path) -> pathlib.Path:
    """One description holding `copies` renamed copies of the file-system class."""
    text = (DESCRIPTIONS / "FileUtils.binding").read_text()
    text = "\n".join(line for line in text.splitlines() if not line.startswith("manual "))
    parts = []
    for n in range(copies):
        parts.append(text.replace("class FileUtils", f"class FileUtils{n}")
                         .replace("lua      cc.FileUtils", f"lua      cc.FileUtils{n}")
                         .replace('"cc.FileUtils"', f'"cc.FileUtils{n}"'))
    path = folder / f"Synthetic{copies}.binding"
    path.write_text("\n".join(parts))
    return path


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build_dir", type=pathlib.Path)
    parser.add_argument("--scale", default="1,4,8", help="copies of the class per synthetic file")
    parser.add_argument("--jobs", type=int, default=4)
    options = parser.parse_args()
    directory, words, original = compile_command(options.build_dir.resolve())

    with tempfile.TemporaryDirectory() as scratch:
        scratch = pathlib.Path(scratch)
        print("current descriptions (one file each):")
        out = scratch / "current"
        generate(sorted(DESCRIPTIONS.glob("*.binding")), out)
        total_time = total_functions = 0
        for description in sorted(DESCRIPTIONS.glob("*.binding")):
            stem = description.stem
            unit = out / f"lua_stage2d_{stem}_auto.cpp"
            seconds = compile_time(directory, words, original, unit, out)
            functions = function_count(description)
            lines = len(unit.read_text().splitlines())
            total_time += seconds
            total_functions += functions
            print(f"  {stem:<14} {functions:4d} functions {lines:6d} lines {seconds:6.2f} s"
                  f"  ({seconds / functions:.3f} s/function)")
        print(f"  all            {total_functions:4d} functions          {total_time:6.2f} s serial")

        print("synthetic files (copies of the file-system class):")
        points = []
        for copies in (int(c) for c in options.scale.split(",")):
            description = synthetic(copies, scratch)
            out = scratch / f"synthetic{copies}"
            generate([description], out)
            unit = out / f"lua_stage2d_{description.stem}_auto.cpp"
            seconds = compile_time(directory, words, original, unit, out)
            functions = function_count(description)
            lines = len(unit.read_text().splitlines())
            points.append((functions, seconds))
            print(f"  {functions:4d} functions {lines:7d} lines {seconds:7.2f} s"
                  f"  ({seconds / functions:.3f} s/function)")

        # Least squares: seconds = fixed + per_function * functions.
        n = len(points)
        mean_f = sum(f for f, _ in points) / n
        mean_s = sum(s for _, s in points) / n
        spread = sum((f - mean_f) ** 2 for f, _ in points)
        per_function = sum((f - mean_f) * (s - mean_s) for f, s in points) / spread if spread else mean_s / mean_f
        fixed = mean_s - per_function * mean_f
        files = 10
        serial = files * fixed + 3000 * per_function
        print(f"fit: {fixed:.2f} s per file + {per_function:.3f} s per function")
        print(f"3,000 functions in {files} files of 300: {serial:.0f} s serial, "
              f"{serial / options.jobs:.0f} s on {options.jobs} jobs")
    return 0


if __name__ == "__main__":
    sys.exit(main())
