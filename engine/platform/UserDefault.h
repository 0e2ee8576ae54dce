#pragma once

#include <string>

#include "foundation/base/Data.h"

namespace stage2d {

// The process-wide store of small named preferences that survive between runs.
// Values live in the platform's user defaults (PreferenceStore). Keys still held
// in the older "UserDefault.xml" in the user's caches folder are moved into the
// user defaults the first time they are read, dropped from the file when they
// are written or deleted, and the file is deleted once it holds no more values.
// Keys are zero-terminated UTF-8; a null key finds nothing and stores nothing.
class UserDefault {
public:
    virtual bool getBoolForKey(const char* key, bool defaultValue);
    virtual int getIntegerForKey(const char* key, int defaultValue);
    virtual float getFloatForKey(const char* key, float defaultValue);
    virtual double getDoubleForKey(const char* key, double defaultValue);
    virtual std::string getStringForKey(const char* key, const std::string& defaultValue);
    virtual Data getDataForKey(const char* key, const Data& defaultValue);

    virtual void setBoolForKey(const char* key, bool value);
    virtual void setIntegerForKey(const char* key, int value);
    virtual void setFloatForKey(const char* key, float value);
    virtual void setDoubleForKey(const char* key, double value);
    virtual void setStringForKey(const char* key, const std::string& value);
    virtual void setDataForKey(const char* key, const Data& value);

    // Writes pending changes to storage now.
    virtual void flush();
    // Removes the key from the user defaults and from the legacy file, so a
    // deleted key stays deleted.
    virtual void deleteValueForKey(const char* key);

    virtual ~UserDefault();

    // The forms without a default: false, 0, 0, "" and the null Data.
    bool getBoolForKey(const char* key);
    int getIntegerForKey(const char* key);
    float getFloatForKey(const char* key);
    double getDoubleForKey(const char* key);
    std::string getStringForKey(const char* key);
    Data getDataForKey(const char* key);

    static UserDefault* getInstance();
    static void destroyInstance();

    // The legacy file's path (empty until the first getInstance).
    static const std::string& getXMLFilePath();
    static bool isXMLFileExist();

private:
    UserDefault() = default;
};

}  // namespace stage2d
