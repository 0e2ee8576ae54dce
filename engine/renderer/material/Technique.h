#pragma once

#include <sys/types.h>

#include <string>

#include "foundation/base/Vector.h"
#include "renderer/gl/RenderState.h"
#include "renderer/material/Pass.h"

namespace stage2d {

class GLProgramState;
class Material;

// One way to draw a material: passes drawn in order, each inheriting the
// technique's state block. Its parent (the material) is weak.
class Technique : public RenderState {
public:
    static Technique* create(Material* parent);
    static Technique* createWithGLProgramState(Material* parent, GLProgramState* state);

    void setName(const std::string& name) { _name = name; }
    void addPass(Pass* pass);
    Pass* getPassByIndex(ssize_t index) const { return _passes.at(static_cast<std::size_t>(index)); }
    ssize_t getPassCount() const { return static_cast<ssize_t>(_passes.size()); }
    const Vector<Pass*>& getPasses() const { return _passes; }
    Material* getMaterial() const;

    Technique* clone() const;

private:
    Technique() = default;

    Vector<Pass*> _passes;
};

}  // namespace stage2d
