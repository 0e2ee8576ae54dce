/*
 * Turns each panel call into a chooser request (mode, title, start folder, proposed name,
 * extensions) and passes it to run(), the one place that checks for the toolkit. Panels that
 * answer a single path take the first of the returned list, so an empty list becomes an empty
 * text. Only the two panels that open files parse a filter; the others pass no extensions.
 */
#include "app/shell/PlayerFileDialogService.h"

#include "app/shell/GtkDialogs.h"
#include "app/shell/GtkRuntime.h"

namespace stage2d::player {

namespace {

// Empty pieces are kept: "a,,b" gives "a", "" and "b", and an empty text gives one empty piece, so
// callers must filter them.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(separator, start);
        pieces.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return pieces;
        start = at + 1;
    }
}

std::vector<std::string> run(gtk::ChooserRequest request) {
    if (!gtk::available()) return {};
    return gtk::runChooser(request);
}

std::string first(const std::vector<std::string>& paths) { return paths.empty() ? std::string() : paths.front(); }

}  // namespace

// For example, "Images|*.png,*.jpg;Other" gives "png" and "jpg"; the group "Other" has no bar and
// is skipped.
std::vector<std::string> parseFileFilter(const std::string& filter) {
    std::vector<std::string> extensions;
    if (filter.empty()) return extensions;
    for (const std::string& group : split(filter, ';')) {
        const std::size_t bar = group.find('|');
        if (bar == std::string::npos) continue;
        for (std::string pattern : split(group.substr(bar + 1), ',')) {
            // Only a leading "*." is cut, so "*.tar.gz" becomes "tar.gz" and a bare "png" stays;
            // "*." alone ends up empty and is dropped.
            if (pattern.rfind("*.", 0) == 0) pattern.erase(0, 2);
            if (!pattern.empty()) extensions.push_back(pattern);
        }
    }
    return extensions;
}

std::string PlayerFileDialogServiceLinux::openFile(const std::string& title, const std::string& directory,
                                                   const std::string& extensions) const {
    return first(run({gtk::ChooserMode::OpenFile, title, directory, "", parseFileFilter(extensions)}));
}

std::vector<std::string> PlayerFileDialogServiceLinux::openMultiple(const std::string& title,
                                                                    const std::string& directory,
                                                                    const std::string& extensions) const {
    return run({gtk::ChooserMode::OpenMultiple, title, directory, "", parseFileFilter(extensions)});
}

std::string PlayerFileDialogServiceLinux::saveFile(const std::string& title, const std::string& path) const {
    const std::size_t slash = path.rfind('/');
    // A slash at position 0 is kept as the folder: "/a.txt" gives "/" and "a.txt", while
    // "/tmp/a.txt" gives "/tmp" and "a.txt". Without a slash the folder is empty and the whole
    // text is the name.
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return first(run({gtk::ChooserMode::Save, title, folder, name, {}}));
}

std::string PlayerFileDialogServiceLinux::openDirectory(const std::string& title, const std::string& directory) const {
    return first(run({gtk::ChooserMode::OpenDirectory, title, directory, "", {}}));
}

}  // namespace stage2d::player
