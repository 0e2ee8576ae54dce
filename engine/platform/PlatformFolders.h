#pragma once

#include <string>

namespace stage2d {

// Where the program's folders are on Linux. The application bundle is a
// resource folder ("Resources" beside the executable, or the folder the shell
// names); the writable (documents), caches and configuration folders follow the
// XDG base directories, each with the application's identifier appended.
// Every folder is returned without a trailing "/".
class PlatformFolders {
public:
    // The identifier appended to the XDG folders; "stage2d" until set.
    static void setApplicationIdentifier(const std::string& identifier);
    static std::string getApplicationIdentifier();

    // The resource folder: the one set, else "Resources" beside the executable.
    static void setResourceFolder(const std::string& folder);
    static std::string getResourceFolder();

    // $XDG_DATA_HOME/<id> (default ~/.local/share/<id>).
    static std::string getDocumentsFolder();
    // $XDG_CACHE_HOME/<id> (default ~/.cache/<id>).
    static std::string getCachesFolder();
    // $XDG_CONFIG_HOME/<id> (default ~/.config/<id>).
    static std::string getConfigFolder();

    // Creates the folder and its missing parents (mode 0700: these hold the
    // user's own data); true when it exists afterwards.
    static bool ensureFolder(const std::string& folder);
};

}  // namespace stage2d
