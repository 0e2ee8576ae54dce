#pragma once

#include <string>

#include "platform/FileUtils.h"

namespace stage2d {

// The file system layer on Linux. The application bundle is a resource folder
// (see PlatformFolders): relative lookups resolve inside it. The default
// writable folder is the XDG data folder of the application. Property lists are
// XML property lists, read and written by the engine's own code.
class FileUtilsLinux : public FileUtils {
public:
    FileUtilsLinux();
    ~FileUtilsLinux() override;

    // Replaces the resource folder used for bundle look-ups.
    void setBundle(const std::string& resourceFolder);

    std::string getWritablePath() const override;
    ValueMap getValueMapFromFile(const std::string& filename) override;
    // A negative size, or a null pointer, reads nothing.
    ValueMap getValueMapFromData(const char* filedata, int filesize) override;
    bool writeToFile(const ValueMap& dict, const std::string& fullPath) override;
    ValueVector getValueVectorFromFile(const std::string& filename) override;

protected:
    bool isFileExistAtPath(const std::string& filePath) const override;
    std::string existingPathInDirectory(const std::string& directory, const std::string& filename) const override;
    void compactValueMap(ValueMap& dict) const override;
    void compactValueVector(ValueVector& vec) const override;

private:
    // Where a relative directory and name lie in the resource folder.
    std::string bundlePath(const std::string& directory, const std::string& filename) const;

    struct Bundle;
    Bundle* _bundle;
};

}  // namespace stage2d
