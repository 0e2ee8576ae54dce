#pragma once

#include <string>

namespace stage2d {

// The user's preferred language with its region ("en_GB", "zh_CN"; "en" when
// the locale names none) and a per-user identifier of this device for this
// application. Filled on first use. Main thread only.
class DeviceInfo {
public:
    static DeviceInfo* getInstance();

    std::string getLanguage() const { return _language; }
    std::string getUserGUID() const { return _userGUID; }
    // Reads the language again; the identifier only while it is empty.
    void refresh();

private:
    DeviceInfo() { refresh(); }

    std::string _language = "en";
    std::string _userGUID;
};

// The first of LANGUAGE (its first entry), LC_ALL, LC_MESSAGES and LANG that
// is set, without encoding and modifier; "" for "C", "POSIX" or none.
std::string preferredLocaleName();

// The device's identifier seen through the application: a hash of the
// machine's identifier and the application's, so applications cannot match
// their users by it. "" when the machine has no identifier.
std::string applicationDeviceIdentifier();

}  // namespace stage2d
