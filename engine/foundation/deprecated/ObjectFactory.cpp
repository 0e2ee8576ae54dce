/*
 * Maps class names to creation functions and makes objects on request. Building a TInfo with a
 * name and a function registers a copy of it in the shared factory, and createObject later finds
 * that copy and calls its function.
 */
#include "foundation/deprecated/ObjectFactory.h"

#include <new>

namespace stage2d {

// Set to null before any constructor of a static object runs, so static records in other source
// files can register in whatever order they start.
ObjectFactory* ObjectFactory::_sharedFactory = nullptr;

ObjectFactory::TInfo::TInfo() : _class(), _fun(nullptr), _func(nullptr) {}

ObjectFactory::TInfo::TInfo(const std::string& type, Instance ins) : _class(type), _fun(ins), _func(nullptr) {
    if (ObjectFactory* factory = ObjectFactory::getInstance()) factory->registerType(*this);
}

ObjectFactory::TInfo::TInfo(const std::string& type, const InstanceFunc& ins)
    : _class(type), _fun(nullptr), _func(ins) {
    if (ObjectFactory* factory = ObjectFactory::getInstance()) factory->registerType(*this);
}

// Copying does not register; otherwise storing a record in the map would call registerType again.
ObjectFactory::TInfo::TInfo(const TInfo& t) : _class(t._class), _fun(t._fun), _func(t._func) {}

ObjectFactory::TInfo::~TInfo() {
    _class.clear();
    _fun = nullptr;
    _func = nullptr;
}

ObjectFactory::TInfo& ObjectFactory::TInfo::operator=(const TInfo& t) {
    _class = t._class;
    _fun = t._fun;
    _func = t._func;
    return *this;
}

ObjectFactory* ObjectFactory::getInstance() {
    if (!_sharedFactory) _sharedFactory = new (std::nothrow) ObjectFactory();
    return _sharedFactory;
}

void ObjectFactory::destroyInstance() {
    // The registrations go too, and static records built earlier do not register again with a new
    // factory.
    delete _sharedFactory;
    _sharedFactory = nullptr;
}

ObjectFactory::~ObjectFactory() { _typeMap.clear(); }

void ObjectFactory::registerType(const TInfo& t) {
    auto it = _typeMap.find(t._class);
    if (it == _typeMap.end()) {
        _typeMap.emplace(t._class, t);
    } else if (!it->second._fun && !it->second._func) {
        it->second = t;  // an empty record must not shadow a real registration
    }
}

Ref* ObjectFactory::createObject(const std::string& name) {
    // A plain look-up: asking for an unknown name leaves nothing behind.
    const auto it = _typeMap.find(name);
    if (it == _typeMap.end()) return nullptr;
    const TInfo& info = it->second;
    // The plain function pointer is tried before the std::function; a record with neither gives
    // null.
    if (info._fun) return info._fun();
    if (info._func) return info._func();
    return nullptr;
}

}  // namespace stage2d
