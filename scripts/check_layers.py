#!/usr/bin/env python3
"""Fails when a library of the engine reaches upward in the subsystem order.

usage: check_layers.py ROOT [--links FILE]

The layers, bottom to top. A library uses only itself and the layers below it;
libraries that share a rank do not use each other, so the graph is a DAG.

    foundation
    core, platform
    platform/desktop      (the window, application loop and GL view: they feed
                           the core's input events and use the file system layer)
    renderer
    scene
    actions, text, audio, effects, network
    ui, menu
    scripting/lua
    scripting/network
    scripting/bindings
    game
    app

An upward need is a hook the layer above installs (as the log relay and the
foundation's file calls are). A library's private headers live in a folder
named `internal` inside it: no other library includes them.

Checks:
  includes  every #include "..." in a library's sources that resolves to a file
            of the tree (the including file's folder first, then engine/, then
            ROOT) is a file of the same library or of a lower layer, and not
            below an `internal` folder of another library; names that resolve
            to nothing (system and generated headers) are not checked.
  links     with --links: FILE has one line per CMake target,
            "FOLDER TARGET: DEP;DEP;...", written at configure time; every
            dependency that is a target of another layer is a lower one, and
            the links between layers have no cycle.

Prints one line per violation and exits 1 when there is any, 0 otherwise.
"""

import os
import re
import sys

LAYERS = [
    ["foundation"],
    ["core", "platform"],
    ["platform/desktop"],
    ["renderer"],
    ["scene"],
    ["actions", "text", "audio", "effects", "network"],
    ["ui", "menu"],
    ["scripting/lua"],
    ["scripting/network"],
    ["scripting/bindings"],
    ["game"],
    ["app"],
]
RANK = {name: rank for rank, names in enumerate(LAYERS) for name in names}
SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cc", ".cpp", ".inl")
INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*"([^"]+)"', re.MULTILINE)


def layer_of(relative):
    """The layer of a path relative to ROOT ("engine/core/x.h" -> "core"), or None."""
    parts = relative.replace(os.sep, "/").split("/")
    if parts[0] in ("game", "app"):
        return parts[0]
    if parts[0] != "engine" or len(parts) < 3:
        return None
    if parts[1] == "scripting":
        name = "scripting/" + parts[2] if len(parts) > 3 else None
    elif parts[1] == "platform" and parts[2] == "desktop" and len(parts) > 3:
        name = "platform/desktop"
    else:
        name = parts[1]
    return name if name in RANK else None


def allowed(user, used):
    return user == used or RANK[used] < RANK[user]


def resolve(root, including, name):
    for base in (os.path.dirname(including), os.path.join(root, "engine"), root):
        candidate = os.path.normpath(os.path.join(base, name))
        if os.path.isfile(candidate):
            return os.path.relpath(candidate, root)
    return None


def check_includes(root):
    problems = []
    for top in ("engine", "game", "app"):
        for folder, _, files in sorted(os.walk(os.path.join(root, top))):
            for file in sorted(files):
                if not file.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.join(folder, file)
                relative = os.path.relpath(path, root)
                user = layer_of(relative)
                if user is None:
                    continue
                with open(path, encoding="utf-8", errors="replace") as source:
                    text = source.read()
                for match in INCLUDE.finditer(text):
                    target = resolve(root, path, match.group(1))
                    used = layer_of(target) if target else None
                    if used is None:
                        continue
                    line = text.count("\n", 0, match.start()) + 1
                    if not allowed(user, used):
                        problems.append(f"{relative}:{line}: {user} includes {target} of {used}, "
                                        f"which is not below it")
                    elif used != user and "internal" in target.replace(os.sep, "/").split("/")[:-1]:
                        problems.append(f"{relative}:{line}: {user} includes {target}, "
                                        f"a private header of {used}")
    return problems


def read_links(path):
    """{target: (layer, [dependencies])} from the configure-time links file."""
    targets = {}
    with open(path, encoding="utf-8") as links:
        for line in links:
            line = line.strip()
            if not line:
                continue
            head, _, deps = line.partition(":")
            folder, target = head.split()
            names = []
            for dep in deps.strip().split(";"):
                # Private dependencies of static libraries read $<LINK_ONLY:name>.
                dep = re.sub(r"^\$<LINK_ONLY:(.*)>$", r"\1", dep.strip())
                if dep:
                    names.append(dep)
            targets[target] = (layer_of(folder + "/x"), names)
    return targets


def check_links(path):
    targets = read_links(path)
    problems = []
    for target, (layer, deps) in sorted(targets.items()):
        if layer is None:
            continue
        for dep in deps:
            if "TARGET_NAME_IF_EXISTS" in dep:
                problems.append(f"{target} links {dep}: links are explicit")
                continue
            used = targets.get(dep, (None, None))[0]
            if used is not None and not allowed(layer, used):
                problems.append(f"{target} ({layer}) links {dep} ({used}), which is not below it")
    # The rank rule excludes cycles between layers; this catches any left.
    state = {}

    def visit(target, trail):
        state[target] = "open"
        for dep in targets.get(target, (None, []))[1]:
            if dep not in targets or targets[dep][0] is None:
                continue
            if state.get(dep) == "open":
                problems.append("link cycle: " + " -> ".join(trail[trail.index(dep):] + [dep]))
            elif dep not in state:
                visit(dep, trail + [dep])
        state[target] = "done"

    for target in sorted(targets):
        if target not in state and targets[target][0] is not None:
            visit(target, [target])
    return problems


def main(argv):
    if len(argv) not in (2, 4) or (len(argv) == 4 and argv[2] != "--links"):
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    problems = check_includes(argv[1])
    if len(argv) == 4:
        problems += check_links(argv[3])
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
