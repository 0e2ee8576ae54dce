#pragma once

#include <string>
#include <vector>

#include "app/shell/PlayerProtocol.h"

namespace stage2d::player {

// The open and save panels; each answers the chosen path(s), or an empty
// text (list) when cancelled.
class PlayerFileDialogServiceProtocol : public PlayerServiceProtocol {
public:
    virtual std::string openFile(const std::string& title, const std::string& directory,
                                 const std::string& extensions) const = 0;
    virtual std::vector<std::string> openMultiple(const std::string& title, const std::string& directory,
                                                  const std::string& extensions) const = 0;
    virtual std::string saveFile(const std::string& title, const std::string& path) const = 0;
    virtual std::string openDirectory(const std::string& title, const std::string& directory) const = 0;
};

// The allowed extensions of a filter text: groups separated by ";", each a
// description, "|" and patterns "*.ext" separated by ","; every extension of
// every group, in order, without "*.". A group without "|" adds nothing.
std::vector<std::string> parseFileFilter(const std::string& filter);

// The desktop's panels: the toolkit's file chooser (folders cannot be made
// from it). Without the toolkit every panel answers "cancelled". Main thread only.
class PlayerFileDialogServiceLinux : public PlayerFileDialogServiceProtocol {
public:
    std::string openFile(const std::string& title, const std::string& directory,
                         const std::string& extensions) const override;
    std::vector<std::string> openMultiple(const std::string& title, const std::string& directory,
                                          const std::string& extensions) const override;
    // Starts in the path's folder with its last component proposed as the name.
    std::string saveFile(const std::string& title, const std::string& path) const override;
    std::string openDirectory(const std::string& title, const std::string& directory) const override;
};

}  // namespace stage2d::player
