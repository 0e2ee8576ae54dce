#pragma once
// The platform classes that scripts may call by name (LuaObjcBridge's
// "callStaticMethod"). There is no dynamic class runtime to look classes up
// in, so the shell registers each class method it offers here, by name.
//
// A method either takes one dictionary of arguments (the script passes a
// table) or none. Arguments arrive as numbers (script numbers as 32-bit
// floats, script functions as the int id LuaBridge keeps them under),
// booleans and texts; a method answers with nothing, a boolean, an int, a
// float, a text, a dictionary of such values, or a description text for
// anything else. A method that throws is reported to the script as a failed
// call. Main thread only.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <variant>

namespace stage2d {

struct BridgeValue;
using BridgeDictionary = std::map<std::string, BridgeValue>;

struct BridgeValue {
    // Description text: what an object of no other kind reads as.
    struct Description {
        std::string text;
    };
    std::variant<std::monostate, bool, int, float, std::string, std::shared_ptr<BridgeDictionary>, Description> value;
};

class PlatformClassRegistry {
public:
    using MethodWithArguments = std::function<BridgeValue(const BridgeDictionary&)>;
    using MethodWithoutArguments = std::function<BridgeValue()>;

    static PlatformClassRegistry& instance();

    void registerMethod(const std::string& className, const std::string& methodName, MethodWithArguments method);
    void registerMethod(const std::string& className, const std::string& methodName, MethodWithoutArguments method);
    void unregisterClass(const std::string& className);

    bool hasClass(const std::string& className) const;
    // Null when the class has no such method of that form.
    const MethodWithArguments* findWithArguments(const std::string& className, const std::string& methodName) const;
    const MethodWithoutArguments* findWithoutArguments(const std::string& className,
                                                       const std::string& methodName) const;

private:
    struct Class {
        std::map<std::string, MethodWithArguments> withArguments;
        std::map<std::string, MethodWithoutArguments> withoutArguments;
    };
    std::map<std::string, Class> _classes;
};

}  // namespace stage2d
