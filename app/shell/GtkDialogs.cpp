/*
 * Shows modal alerts and file choosers and returns the answer as plain values. Each dialog is
 * built, run in a nested GTK loop that blocks the caller, read out and destroyed, after which the
 * GL context that was current at the start is restored. The chooser and the file-name check build
 * their filters with the same helper, so they apply the same patterns.
 */
#include "app/shell/GtkDialogs.h"

#include <GLFW/glfw3.h>
#include <gtk/gtk.h>

#include "app/shell/GtkRuntime.h"

namespace stage2d::gtk {

namespace {

// The game's context is current again when a dialog ends.
class KeepGLContext {
public:
    KeepGLContext() : _context(glfwGetCurrentContext()) {}
    ~KeepGLContext() {
        // Without a current context at the start there is nothing to restore.
        if (_context != nullptr) glfwMakeContextCurrent(_context);
    }

private:
    GLFWwindow* _context;
};

// The dialog is destroyed, and its unmapping handled, before the game goes on.
void finish(GtkWidget* dialog) {
    gtk_widget_destroy(dialog);
    iterate();
}

GtkFileFilter* makeFilter(const std::vector<std::string>& extensions) {
    // The new filter has a floating reference, which the caller must sink or hand to a chooser.
    GtkFileFilter* filter = gtk_file_filter_new();
    std::string name;
    for (const std::string& extension : extensions) {
        gtk_file_filter_add_pattern(filter, ("*." + extension).c_str());
        // The label lists the patterns: "png" and "jpg" give "*.png, *.jpg". Extensions come
        // without their dot.
        name += (name.empty() ? "*." : ", *.") + extension;
    }
    gtk_file_filter_set_name(filter, name.c_str());
    return filter;
}

}  // namespace

bool filterAllows(const std::vector<std::string>& extensions, const std::string& fileName) {
    GtkFileFilter* filter = makeFilter(extensions);
    // No chooser takes this filter over, so the floating reference is made a real one here and
    // released after the test.
    g_object_ref_sink(filter);
    GtkFileFilterInfo info{};
    // GTK reads only the fields named here, and the patterns are matched against the display name.
    info.contains = GTK_FILE_FILTER_DISPLAY_NAME;
    info.display_name = fileName.c_str();
    const bool allowed = gtk_file_filter_filter(filter, &info);
    g_object_unref(filter);
    return allowed;
}

int runAlert(const std::string& title, const std::string& message, const std::vector<std::string>& buttons) {
    // Declared first so that its destructor runs last, after finish() has destroyed the dialog and
    // handled its events.
    KeepGLContext keep;
    GtkWidget* dialog =
        gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE, "%s", title.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
    if (!message.empty()) gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", message.c_str());
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        // A mnemonic on each first letter: the keyboard answers as well.
        gtk_dialog_add_button(GTK_DIALOG(dialog), ("_" + buttons[i]).c_str(), static_cast<gint>(i));
    }
    if (!buttons.empty()) gtk_dialog_set_default_response(GTK_DIALOG(dialog), 0);
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
    finish(dialog);
    // Button ids are their indexes, while GTK's own responses are negative: closing the window
    // gives GTK_RESPONSE_DELETE_EVENT, which becomes -1 here.
    return response >= 0 && static_cast<std::size_t>(response) < buttons.size() ? response : -1;
}

std::vector<std::string> runChooser(const ChooserRequest& request) {
    KeepGLContext keep;
    // Opening is the default, so the Open and OpenMultiple modes need no branch of their own and
    // differ only in the multiple-selection flag below.
    GtkFileChooserAction action = GTK_FILE_CHOOSER_ACTION_OPEN;
    const char* accept = "_Open";
    if (request.mode == ChooserMode::OpenDirectory) action = GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
    if (request.mode == ChooserMode::Save) {
        action = GTK_FILE_CHOOSER_ACTION_SAVE;
        accept = "_Save";
    }
    GtkWidget* dialog = gtk_file_chooser_dialog_new(request.title.c_str(), nullptr, action, "_Cancel",
                                                    GTK_RESPONSE_CANCEL, accept, GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    gtk_file_chooser_set_create_folders(chooser, FALSE);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    gtk_file_chooser_set_select_multiple(chooser, request.mode == ChooserMode::OpenMultiple);
    if (!request.folder.empty()) gtk_file_chooser_set_current_folder(chooser, request.folder.c_str());
    // GTK accepts a proposed name only when saving; the open modes choose existing files.
    if (request.mode == ChooserMode::Save && !request.proposedName.empty())
        gtk_file_chooser_set_current_name(chooser, request.proposedName.c_str());
    if (!request.extensions.empty()) {
        GtkFileFilter* filter = makeFilter(request.extensions);
        gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
        gtk_file_chooser_set_filter(chooser, filter);
    }
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);

    std::vector<std::string> chosen;
    // Cancelling or closing the dialog leaves the list empty, which is how the caller learns that
    // nothing was chosen.
    if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
        GSList* files = gtk_file_chooser_get_filenames(chooser);
        for (GSList* item = files; item != nullptr; item = item->next) {
            // GTK hands over both the strings and the list: each name is copied and freed, then
            // the list nodes are freed separately.
            chosen.emplace_back(static_cast<char*>(item->data));
            g_free(item->data);
        }
        g_slist_free(files);
        if (request.mode != ChooserMode::OpenMultiple && chosen.size() > 1) chosen.resize(1);
    }
    // The names must be read before this, as the chooser is gone afterwards.
    finish(dialog);
    return chosen;
}

}  // namespace stage2d::gtk
