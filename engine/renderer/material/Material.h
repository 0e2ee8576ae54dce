#pragma once

#include <sys/types.h>

#include <string>

#include "foundation/base/Vector.h"
#include "renderer/gl/RenderState.h"
#include "renderer/material/Technique.h"

namespace stage2d {

class GLProgramState;
class Node;
class Properties;

// How to draw a mesh: techniques (alternatives, one current), each a list of
// passes, all sharing state blocks down material > technique > pass.
//
// Material files are property files: the material's namespace (its id is the
// material's name) holds "technique" and "renderState" namespaces; a technique
// holds "pass" and "renderState"; a pass holds "shader" and "renderState"; a
// shader holds "vertexShader", "fragmentShader", "defines", uniform values and
// "sampler" namespaces. Namespaces of other kinds are skipped with a log line
// (inside a pass, such a namespace ends the pass).
class Material : public RenderState {
public:
    // Null when the path does not resolve or the file holds no material.
    static Material* createWithFilename(const std::string& path);
    static Material* createWithProperties(Properties* materialProperties);
    static Material* createWithGLStateProgram(GLProgramState* programState);

    void setName(const std::string& name) { _name = name; }
    Technique* getTechnique() const { return _currentTechnique; }
    const Vector<Technique*>& getTechniques() const { return _techniques; }
    ssize_t getTechniqueCount() const { return static_cast<ssize_t>(_techniques.size()); }
    Technique* getTechniqueByIndex(ssize_t index) const { return _techniques.at(static_cast<std::size_t>(index)); }
    Technique* getTechniqueByName(const std::string& name) const;
    void addTechnique(Technique* technique);
    // Nothing changes when no technique has the name.
    void setTechnique(const std::string& techniqueName);

    // The node whose program state passes without their own use (weak).
    void setTarget(Node* target) { _target = target; }
    Node* getTarget() const { return _target; }

    Material* clone() const;

private:
    Material() = default;

    bool initWithFile(const std::string& fullPath);
    bool initWithProperties(Properties* materialProperties);
    bool initWithGLProgramState(GLProgramState* state);
    bool parseProperties(Properties* properties);
    bool parseTechnique(Properties* properties);
    bool parsePass(Technique* technique, Properties* properties);
    bool parseShader(Pass* pass, Properties* properties);
    bool parseSampler(GLProgramState* state, Properties* properties);
    bool parseUniform(GLProgramState* state, Properties* properties, const char* name);
    bool parseRenderState(RenderState* renderState, Properties* properties);

    Vector<Technique*> _techniques;
    Technique* _currentTechnique = nullptr;
    Node* _target = nullptr;
};

}  // namespace stage2d
