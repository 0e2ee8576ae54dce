#pragma once

#include <functional>
#include <string>
#include <unordered_map>

namespace stage2d {

class Ref;

// Process-wide registry from class names to creation functions, so that an
// object can be made from the name of its class. Classes register through a
// static TInfo record built at start-up.
class ObjectFactory {
public:
    using Instance = Ref* (*)();
    using InstanceFunc = std::function<Ref*()>;

    struct TInfo {
        TInfo();
        // These two register the record with the factory singleton.
        TInfo(const std::string& type, Instance ins);
        TInfo(const std::string& type, const InstanceFunc& ins);
        TInfo(const TInfo& t);
        ~TInfo();
        TInfo& operator=(const TInfo& t);

        std::string _class;
        Instance _fun;
        InstanceFunc _func;
    };
    using FactoryMap = std::unordered_map<std::string, TInfo>;

    // Null only when the singleton cannot be allocated.
    static ObjectFactory* getInstance();
    static void destroyInstance();

    // A new object from the registered function; null for an unknown name.
    Ref* createObject(const std::string& name);
    // The first registration of a name wins; a record that can create nothing
    // is replaced.
    void registerType(const TInfo& t);

    virtual ~ObjectFactory();

protected:
    ObjectFactory() = default;

private:
    static ObjectFactory* _sharedFactory;
    FactoryMap _typeMap;
};

}  // namespace stage2d
