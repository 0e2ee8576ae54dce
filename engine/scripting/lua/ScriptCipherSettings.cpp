#include "scripting/lua/ScriptCipherSettings.h"

#include <cstdlib>
#include <cstring>

#include "scripting/lua/LuaStack.h"

namespace stage2d {

bool applyScriptCipherSettings(LuaStack* stack) {
    if (stack == nullptr) return false;
    const char* key = std::getenv(kScriptKeyVariable);
    const char* sign = std::getenv(kScriptSignVariable);
    if (key == nullptr || sign == nullptr || key[0] == '\0' || sign[0] == '\0') {
        stack->cleanupXXTEAKeyAndSign();
        return false;
    }
    stack->setXXTEAKeyAndSign(key, static_cast<int>(std::strlen(key)), sign, static_cast<int>(std::strlen(sign)));
    return stack->isPackagedReadingOn();
}

}  // namespace stage2d
