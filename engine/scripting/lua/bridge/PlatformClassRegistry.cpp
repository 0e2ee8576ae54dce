/*
 * Stores native callables in a map from class name to two method maps, one for each call form, and
 * finds them again by name. Since the forms are kept apart, one method name can exist in both, and
 * a look-up in one form does not see the other. A class exists from its first registration until
 * it is unregistered.
 */
#include "scripting/lua/bridge/PlatformClassRegistry.h"

#include <utility>

namespace stage2d {

PlatformClassRegistry& PlatformClassRegistry::instance() {
    static PlatformClassRegistry registry;
    return registry;
}

void PlatformClassRegistry::registerMethod(const std::string& className, const std::string& methodName,
                                           MethodWithArguments method) {
    // operator[] makes the class on first use; registering the same name and form again replaces
    // the earlier callable.
    _classes[className].withArguments[methodName] = std::move(method);
}

void PlatformClassRegistry::registerMethod(const std::string& className, const std::string& methodName,
                                           MethodWithoutArguments method) {
    _classes[className].withoutArguments[methodName] = std::move(method);
}

void PlatformClassRegistry::unregisterClass(const std::string& className) { _classes.erase(className); }

bool PlatformClassRegistry::hasClass(const std::string& className) const {
    return _classes.find(className) != _classes.end();
}

const PlatformClassRegistry::MethodWithArguments* PlatformClassRegistry::findWithArguments(
    const std::string& className, const std::string& methodName) const {
    const auto found = _classes.find(className);
    if (found == _classes.end()) return nullptr;
    const auto method = found->second.withArguments.find(methodName);
    // Points into the map itself: adding other entries leaves it valid, unregistering the class
    // does not.
    return method != found->second.withArguments.end() ? &method->second : nullptr;
}

const PlatformClassRegistry::MethodWithoutArguments* PlatformClassRegistry::findWithoutArguments(
    const std::string& className, const std::string& methodName) const {
    const auto found = _classes.find(className);
    if (found == _classes.end()) return nullptr;
    const auto method = found->second.withoutArguments.find(methodName);
    return method != found->second.withoutArguments.end() ? &method->second : nullptr;
}

}  // namespace stage2d
