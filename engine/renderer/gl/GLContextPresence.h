#pragma once
// Whether GL calls can be made at all. A program that draws always has a
// current context; a headless tool (the script runner) may find none to make.
// A GL call with no current context ends the whole process in the GL loader,
// so such a program says so once, and what would first reach GL (the shader
// cache, the texture cache, a texture upload) throws NoGLContext instead:
// bound calls turn that into a script error, and what needs no GL still runs.
// Main thread only.

#include <stdexcept>
#include <string>

namespace stage2d {

class NoGLContext : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// `reason` says why no context could be made; an empty one (the default)
// means a context is current.
void setNoGLContext(const std::string& reason);

// Throws NoGLContext when the program said it has no context.
void requireGLContext();

}  // namespace stage2d
