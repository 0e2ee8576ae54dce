/*
 * Works out the user's language from the environment and a device identifier from the machine's id
 * file. Both are cached in one instance, filled when it is first asked for; a later refresh can
 * change the language but not an identifier already set.
 */
#include "app/shell/DeviceInfo.h"

#include <xxhash.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "platform/PlatformFolders.h"

namespace stage2d {

DeviceInfo* DeviceInfo::getInstance() {
    static DeviceInfo s_instance;
    return &s_instance;
}

void DeviceInfo::refresh() {
    const std::string locale = preferredLocaleName();
    if (!locale.empty()) _language = locale;
    if (_userGUID.empty()) {
        _userGUID = applicationDeviceIdentifier();
        if (_userGUID.empty()) _userGUID = "guid-fixed-1234567890";
    }
}

std::string preferredLocaleName() {
    for (const char* variable : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value == nullptr || value[0] == '\0') continue;
        std::string name(value);
        // "en_GB:en" becomes "en_GB"; without a colon, find gives npos and the whole name stays.
        name = name.substr(0, name.find(':'));
        name = name.substr(0, name.find_first_of(".@"));
        // "C.UTF-8" has become "C" by now. The first non-empty variable decides, so later ones are
        // not tried.
        if (name.empty() || name == "C" || name == "POSIX") return {};
        return name;
    }
    return {};
}

std::string applicationDeviceIdentifier() {
    std::string machine;
    for (const char* file : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        std::ifstream stream(file);
        if (std::getline(stream, machine) && !machine.empty()) break;
        machine.clear();
    }
    if (machine.empty()) return {};
    const std::string seed = machine + "/" + PlatformFolders::getApplicationIdentifier();
    // Sixteen hexadecimal digits and the closing NUL.
    char text[17];
    std::snprintf(text, sizeof(text), "%016llx", static_cast<unsigned long long>(XXH64(seed.data(), seed.size(), 0)));
    return text;
}

}  // namespace stage2d
