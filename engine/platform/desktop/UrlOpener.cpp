/*
 * Starts xdg-open for a URL once its beginning matches one of the accepted schemes, compared
 * without regard to case.
 */
#include "platform/desktop/UrlOpener.h"

#include <cctype>

#include "platform/desktop/DetachedProcess.h"

namespace stage2d {

namespace {

bool hasPrefixIgnoringCase(const std::string& text, const char* prefix) {
    for (std::size_t i = 0; prefix[i] != '\0'; ++i) {
        // Only the text is lowered, so a prefix must be passed in lower case; text shorter than
        // the prefix fails.
        if (i >= text.size() ||
            std::tolower(static_cast<unsigned char>(text[i])) != static_cast<unsigned char>(prefix[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool openURLWithDesktop(const std::string& url) {
    const bool openable = hasPrefixIgnoringCase(url, "http://") || hasPrefixIgnoringCase(url, "https://") ||
                          hasPrefixIgnoringCase(url, "mailto:");
    return openable && spawnDetached({"xdg-open", url});
}

}  // namespace stage2d
