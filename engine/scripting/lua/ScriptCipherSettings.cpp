/*
 * Chooses which key and signature word a script stack gets. setProjectScriptCipher stores a pair
 * in one process-wide record; applyScriptCipherSettings tries the environment first and that
 * record second, so the project's pair must be stored before a stack is set up from it. The two
 * sources are never mixed: when only one of the variables is set, both values come from the
 * project.
 */
#include "scripting/lua/ScriptCipherSettings.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "scripting/lua/LuaStack.h"

namespace stage2d {

namespace {

struct ProjectCipher {
    std::string key;
    std::string sign;

    void clear() {
        // Overwrite before freeing: the key should not linger in freed memory.
        std::fill(key.begin(), key.end(), '\0');
        key.clear();
        sign.clear();
    }
};

ProjectCipher& projectCipher() {
    static ProjectCipher s_cipher;
    return s_cipher;
}

}  // namespace

void setProjectScriptCipher(std::string_view key, std::string_view sign) {
    ProjectCipher& cipher = projectCipher();
    cipher.clear();
    if (key.empty() || sign.empty()) return;
    cipher.key.assign(key);
    cipher.sign.assign(sign);
}

bool applyScriptCipherSettings(LuaStack* stack) {
    if (stack == nullptr) return false;
    const char* key = std::getenv(kScriptKeyVariable);
    const char* sign = std::getenv(kScriptSignVariable);
    if (key != nullptr && sign != nullptr && key[0] != '\0' && sign[0] != '\0') {
        stack->setXXTEAKeyAndSign(key, static_cast<int>(std::strlen(key)), sign, static_cast<int>(std::strlen(sign)));
        return stack->isPackagedReadingOn();
    }
    const ProjectCipher& cipher = projectCipher();
    // Testing the key alone is enough, since setProjectScriptCipher stores both parts or neither.
    if (cipher.key.empty()) {
        stack->cleanupXXTEAKeyAndSign();
        return false;
    }
    stack->setXXTEAKeyAndSign(cipher.key.data(), static_cast<int>(cipher.key.size()), cipher.sign.data(),
                              static_cast<int>(cipher.sign.size()));
    return stack->isPackagedReadingOn();
}

}  // namespace stage2d
