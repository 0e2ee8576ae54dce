/*
 * Builds techniques and copies them together with their ordered passes. Creation links each new
 * object to its parent and leaves it autoreleased; the pass list is what keeps the passes
 * afterwards.
 */
#include "renderer/material/Technique.h"

#include <new>

#include "foundation/base/Log.h"
#include "renderer/material/Material.h"

namespace stage2d {

Technique* Technique::create(Material* parent) {
    auto* technique = new (std::nothrow) Technique();
    if (!technique) {
        return nullptr;
    }
    technique->init(parent);
    technique->autorelease();
    return technique;
}

Technique* Technique::createWithGLProgramState(Material* parent, GLProgramState* state) {
    Technique* technique = create(parent);
    if (!technique) {
        return nullptr;
    }
    Pass* pass = Pass::createWithGLProgramState(technique, state);
    // The technique is already in the autorelease pool, so giving up here needs no cleanup.
    if (!pass) {
        return nullptr;
    }
    technique->addPass(pass);
    return technique;
}

void Technique::addPass(Pass* pass) {
    // A script may hand nil: the list holds passes only.
    if (pass == nullptr) {
        log("Technique::addPass: no pass given");
        return;
    }
    _passes.pushBack(pass);
}

// A script may link a technique under any render state: only a material counts.
Material* Technique::getMaterial() const { return dynamic_cast<Material*>(_parent); }

Technique* Technique::clone() const {
    auto* technique = new (std::nothrow) Technique();
    if (!technique) {
        return nullptr;
    }
    // The copy points at the same material, but nothing here adds it to that material.
    technique->init(_parent);
    technique->_name = _name;
    RenderState::cloneInto(technique);
    for (Pass* pass : _passes) {
        Pass* copy = pass->clone();
        // Pass::clone keeps the source's parent; without this the copy would inherit state from
        // the old technique.
        copy->setParent(technique);
        technique->_passes.pushBack(copy);
    }
    technique->autorelease();
    return technique;
}

}  // namespace stage2d
