#!/usr/bin/env python3
"""The data files the README shows a game writing by hand load as it says.

usage: readme_files_test.py STAGE2D_LUARUN DATA_FILES_DOCUMENT

Takes the three property lists of "Sprite sheets, animations,
particles and skeletons" (a sprite sheet, an animation over its frames and a
particle system) and the skeleton atlas it shows into a fresh project, with
pictures of the sizes they name, and loads them through the script calls the
README gives, in the script runner: the sheet's frames have their
rectangles, the animation its frames and duration, the particle system its
rate, blend and texture and emits; the skeleton loads with that atlas.
"""

import os
import re
import struct
import subprocess
import sys
import tempfile
import zlib

SECTION = "## Sprite sheets, animations, particles and skeletons"

CHECKS = r"""
local function check(label, actual, expected)
    if actual ~= expected then
        error(string.format("%s: expected %s, got %s", label, tostring(expected), tostring(actual)), 2)
    end
end
local frames = cc.SpriteFrameCache:getInstance()
frames:addSpriteFrames("hero.plist")
local second = cc.Sprite:createWithSpriteFrameName("hero_2.png")
check("a frame of the sheet", second ~= nil, true)
local rect = second:getTextureRect()
check("the second frame's rectangle", string.format("%d %d %d %d", rect.x, rect.y, rect.width, rect.height),
      "32 0 32 48")

local animations = cc.AnimationCache:getInstance()
animations:addAnimations("walk.plist")
local walk = animations:getAnimation("walk")
check("the animation", walk ~= nil, true)
check("its frames", #walk:getFrames(), 2)
check("its duration", string.format("%.2f", walk:getDuration()), "0.30")
check("an Animate of it", cc.Animate:create(walk) ~= nil, true)

local spark = cc.ParticleSystemQuad:create("spark.plist")
check("the particle system", spark ~= nil, true)
check("its particles", spark:getTotalParticles(), 50)
check("its rate", spark:getEmissionRate(), 50)
check("its duration", spark:getDuration(), 0.5)
check("its blend", string.format("%d %d", spark:getBlendFunc().src, spark:getBlendFunc().dst), "770 1")
check("its texture", spark:getTexture() ~= nil, true)
spark:update(0.1)
check("it emits", spark:getParticleCount() > 0, true)

local skeleton = sp.SkeletonAnimation:create("hero.json", "hero.atlas")
check("the skeleton with the README's atlas", skeleton ~= nil, true)
local box = skeleton:getBoundingBox()
check("its region", string.format("%d %d", box.width, box.height), "32 32")
print("README files loaded")
"""

# A skeleton of one bone with the atlas's region "body" on it.
SKELETON = """{"bones": [{"name": "root"}],
 "slots": [{"name": "torso", "bone": "root", "attachment": "body"}],
 "skins": [{"name": "default", "attachments": [
   {"slot": "torso", "name": "body", "width": 32, "height": 32}]}]}"""


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def png(width, height):
    """An opaque white picture."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    rows = b"".join(b"\0" + b"\xff" * (4 * width) for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def readme_files(readme):
    """file name -> text: each property list of the section under the name the paragraph before it gives, and
    the atlas."""
    with open(readme, encoding="utf-8") as file:
        text = file.read()
    start = text.find(SECTION + "\n")
    if start < 0:
        fail(f"the README has no section {SECTION!r}")
    end = text.find("\n## ", start + 1)
    section = text[start:end]
    files = {}
    position = 0
    for block in re.finditer(r"```xml\n(.*?)```", section, re.S):
        names = re.findall(r"`(\w+\.plist)`", section[position:block.start()])
        if not names:
            fail(f"no file name before the property list at {block.start()}")
        files[names[0]] = block.group(1)
        position = block.end()
    atlas = re.search(r'`(\{"pages":.*?\]\}\]\})`', section, re.S)
    if not atlas:
        fail("the section shows no atlas")
    files["hero.atlas"] = atlas.group(1).replace("\n", " ")
    if sorted(files) != ["hero.atlas", "hero.plist", "spark.plist", "walk.plist"]:
        fail(f"the section's files: {sorted(files)}")
    return files


def main(luarun, readme):
    with tempfile.TemporaryDirectory(prefix="stage2d-readme-files-") as project:
        res = os.path.join(project, "res")
        os.makedirs(res)
        os.makedirs(os.path.join(project, "src"))
        for name, content in readme_files(readme).items():
            with open(os.path.join(res, name), "w", encoding="utf-8") as file:
                file.write(content)
        for name, width, height in (("hero.png", 64, 48), ("spark.png", 16, 16), ("hero-parts.png", 64, 32)):
            with open(os.path.join(res, name), "wb") as file:
                file.write(png(width, height))
        with open(os.path.join(res, "hero.json"), "w", encoding="utf-8") as file:
            file.write(SKELETON)
        script = os.path.join(project, "src", "main.lua")
        with open(script, "w", encoding="utf-8") as file:
            file.write(CHECKS)
        run = subprocess.run([luarun, script], capture_output=True, text=True, timeout=60)
        if run.returncode != 0 or "README files loaded" not in run.stdout:
            fail(f"the README's files did not load as it says (status {run.returncode}):\n{run.stdout}{run.stderr}")
    print("the README's sprite sheet, animation, particle system and atlas load as it says")
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        sys.exit(2)
    sys.exit(main(*sys.argv[1:]))
