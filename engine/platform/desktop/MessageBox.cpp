/*
 * Alerts go to the installed presenter, which ends the search, or to a zenity process, whose
 * failed start falls through to standard error; log lines go to standard output.
 */
#include "platform/desktop/MessageBox.h"

#include <cstdio>
#include <cstdlib>

#include "platform/desktop/DetachedProcess.h"

namespace stage2d {

namespace {

MessageBoxPresenter& presenter() {
    static MessageBoxPresenter installed;
    return installed;
}

bool showWithZenity(const std::string& message, const std::string& title) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || display[0] == '\0' || !isProgramOnPath("zenity")) {
        return false;
    }
    std::string text = message;
    if (!title.empty()) {
        text += text.empty() ? title : "\n\n" + title;
    }
    // Option and text share one argument, so a message starting with dashes is not read as an
    // option; --no-markup keeps its "<" and "&" literal.
    return spawnDetached({"zenity", "--warning", "--no-markup", "--ok-label=OK", "--text=" + text});
}

}  // namespace

void MessageBox(const char* msg, const char* title) {
    const std::string message = msg != nullptr ? msg : "";
    const std::string secondary = title != nullptr ? title : "";
    if (presenter()) {
        presenter()(message, secondary);
        return;
    }
    if (!showWithZenity(message, secondary)) {
        std::fprintf(stderr, "%s\n%s\n", message.c_str(), secondary.c_str());
    }
}

void setMessageBoxPresenter(MessageBoxPresenter newPresenter) { presenter() = std::move(newPresenter); }

void writeLogLine(const char* text) {
    std::fputs(text != nullptr ? text : "", stdout);
    std::fputc('\n', stdout);
    // Flushed per line, as a piped standard output would otherwise hold the text back in its
    // buffer.
    std::fflush(stdout);
}

}  // namespace stage2d
