#pragma once

#include <string>

namespace stage2d {

// The key the texture cache files a picture under: the full path with the
// spellings that name the same file folded together, so that one file is one
// texture whatever a map, a sprite-frame or animation list, a skeleton atlas
// or a font page calls it ("big.png", "./big.png", "art//big.png").
//
// - "." segments and repeated separators go: they never change the file.
// - "dir/.." goes only where "dir" is a real folder (not a symbolic link, and
//   present): there the system's own walk lands where the text does. Past a
//   link, ".." climbs from the link's target, so the segments stay as they
//   are, and so they do where "dir" is missing (the system would find no file).
// - Symbolic links themselves are not resolved: two links to one picture are
//   two keys. Resolving them would cost system calls on every look-up and
//   change the name the cache reports for a texture.
// - A trailing separator goes; a path that climbs above where it starts keeps
//   its leading "..".
std::string texturePathKey(const std::string& fullPath);

}  // namespace stage2d
