#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace stage2d {

class Data;
class Vec2;
class Vec3;
class Vec4;
class Mat4;
class Quaternion;

// One name/value pair of a namespace.
struct Property {
    std::string name;
    std::string value;

    Property(const std::string& aname, const std::string& avalue) : name(aname), value(avalue) {}
};

// A namespace of a structured text file (materials, effects): an ordered list
// of properties, child namespaces, file-scoped variables and inheritance
// ("technique t1 : base"), with typed getters that parse the text values.
//
// A tree comes from createNonRefCounted and belongs to the caller, who deletes
// the root; deleting a namespace deletes its children. Strings handed out by
// the getters stay valid until the namespace they come from is changed.
class Properties {
public:
    enum PropertyType { NONE = 0, STRING = 1, NUMBER = 2, VECTOR2 = 3, VECTOR3 = 4, VECTOR4 = 5, MATRIX = 6 };

    // Loads "file" or "file#id/id/..." (a copy of the namespace at that path).
    // Null for an empty address or a path that names no namespace; a file that
    // cannot be read gives an empty root.
    static Properties* createNonRefCounted(const std::string& url);

    ~Properties();
    Properties& operator=(const Properties&) = delete;

    // Iteration: after the last item the calls give null once and then start
    // again at the first. rewind makes the next call start at the first.
    Properties* getNextNamespace();
    const char* getNextProperty();
    void rewind();

    const char* getNamespace() const { return _namespace.c_str(); }
    // Depth-first, pre-order search of the children (and, with recurse, their
    // descendants) by id, or by keyword when searchNames is true.
    Properties* getNamespace(const char* id, bool searchNames = false, bool recurse = true) const;
    const char* getId() const { return _id.c_str(); }

    bool exists(const char* name) const;
    PropertyType getType(const char* name = nullptr) const;

    // A null name means the property at the iteration cursor; "${x}" (as a name
    // or as the stored value) means the variable x.
    const char* getString(const char* name = nullptr, const char* defaultValue = nullptr) const;
    bool setString(const char* name, const char* value);

    bool getBool(const char* name = nullptr, bool defaultValue = false) const;
    int getInt(const char* name = nullptr) const;
    long getLong(const char* name = nullptr) const;
    float getFloat(const char* name = nullptr) const;

    bool getMat4(const char* name, Mat4* out) const;
    bool getVec2(const char* name, Vec2* out) const;
    bool getVec3(const char* name, Vec3* out) const;
    bool getVec4(const char* name, Vec4* out) const;
    bool getQuaternionFromAxisAngle(const char* name, Quaternion* out) const;
    bool getColor(const char* name, Vec3* out) const;
    bool getColor(const char* name, Vec4* out) const;
    bool getPath(const char* name, std::string* path) const;

    const char* getVariable(const char* name, const char* defaultValue = nullptr) const;
    void setVariable(const char* name, const char* value);

    static bool parseVec2(const char* str, Vec2* out);
    static bool parseVec3(const char* str, Vec3* out);
    static bool parseVec4(const char* str, Vec4* out);
    static bool parseAxisAngle(const char* str, Quaternion* out);
    static bool parseColor(const char* str, Vec3* out);
    static bool parseColor(const char* str, Vec4* out);

private:
    Properties(Data* data, ssize_t* dataIdx);
    Properties(Data* data, ssize_t* dataIdx, const std::string& name, const char* id, const char* parentID,
               Properties* parent, int depth);
    // The copy made for inheritance: keeps the source's parent link; copied
    // descendants point at their copied parents. Variables are not copied.
    Properties(const Properties& copy);

    // Parsing, on the shared data and read position.
    void readProperties();
    void skipWhiteSpace();
    char* readLine(char* output, int num);
    bool seekFromCurrent(ssize_t offset);
    bool eof() const;

    struct InheritanceWalk;
    void resolveInheritance(const char* id = nullptr);
    void resolveInheritance(const char* id, InheritanceWalk& walk);
    size_t footprint() const;
    void mergeWith(const Properties* overrides);
    Properties* clone() const;
    void setDirectoryPath(const std::string* path);
    void setDirectoryPath(const std::string& path);
    void forgetData();

    Data* _data = nullptr;
    ssize_t* _dataIdx = nullptr;
    std::string _namespace;
    std::string _id;
    std::string _parentID;
    std::vector<Property> _properties;
    size_t _propertiesItr = 0;
    std::vector<Properties*> _namespaces;
    size_t _namespacesItr = 0;
    std::vector<Property>* _variables = nullptr;
    std::string* _dirPath = nullptr;
    Properties* _parent = nullptr;
    // Nesting level while parsing: bounds the recursion on hostile input.
    int _depth = 0;
};

}  // namespace stage2d
