/*
 * Builds a GTK window around a text view and keeps that view in step with the log model. Each
 * piece of output is made valid UTF-8, passed through the model, and the change it answers is
 * applied to the text buffer, after which the view scrolls if following is on. The check boxes
 * hold the state of the two options, so user clicks and calls from code end up in the same
 * setters. The handlers and methods use the stored widget pointers, which must be in place before
 * any of them runs.
 */
#include "app/shell/ConsoleWindow.h"

#include <gtk/gtk.h>

#include "app/shell/GtkRuntime.h"

namespace stage2d {

// The pointers do not own anything: destroying the top-level window takes the child widgets with
// it.
struct ConsoleWindow::Widgets {
    GtkWidget* window = nullptr;
    GtkTextView* textView = nullptr;
    GtkToggleButton* checkScroll = nullptr;
    GtkToggleButton* topCheckBox = nullptr;
};

namespace {

void onClear(GtkButton*, gpointer self) { static_cast<ConsoleWindow*>(self)->clear(); }

void onScrollChange(GtkToggleButton* button, gpointer self) {
    static_cast<ConsoleWindow*>(self)->setFollowOutput(gtk_toggle_button_get_active(button));
}

void onTopChange(GtkToggleButton* button, gpointer self) {
    static_cast<ConsoleWindow*>(self)->setKeepOnTop(gtk_toggle_button_get_active(button));
}

}  // namespace

std::unique_ptr<ConsoleWindow> ConsoleWindow::open() {
    if (!gtk::available()) return nullptr;
    // The constructor is private, so std::make_unique could not reach it.
    std::unique_ptr<ConsoleWindow> console(new ConsoleWindow());
    auto widgets = std::make_unique<Widgets>();

    widgets->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(widgets->window), "Console");
    gtk_window_set_default_size(GTK_WINDOW(widgets->window), 640, 420);
    // Closing the console hides it; the output keeps arriving.
    g_signal_connect(widgets->window, "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), nullptr);

    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_widget_set_vexpand(scrolled, TRUE);
    GtkWidget* text = gtk_text_view_new();
    gtk_text_view_set_editable(GTK_TEXT_VIEW(text), FALSE);
    gtk_text_view_set_monospace(GTK_TEXT_VIEW(text), TRUE);
    // Unwrapped: laying out long wrapped pieces would cost the frame loop its time.
    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(text), GTK_WRAP_NONE);
    gtk_container_add(GTK_CONTAINER(scrolled), text);
    gtk_box_pack_start(GTK_BOX(box), scrolled, TRUE, TRUE, 0);

    GtkWidget* bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    GtkWidget* follow = gtk_check_button_new_with_label("Follow output");
    // Switched on before the "toggled" handler is connected; otherwise the handler would run now,
    // while _widgets is still null.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(follow), TRUE);
    GtkWidget* top = gtk_check_button_new_with_label("Keep on top");
    GtkWidget* clear = gtk_button_new_with_label("Clear");
    gtk_box_pack_start(GTK_BOX(bar), follow, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(bar), top, FALSE, FALSE, 0);
    gtk_box_pack_end(GTK_BOX(bar), clear, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(widgets->window), box);

    // The font: 12 points, monospaced.
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, "textview { font: 12pt monospace; }", -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(text), GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The style context holds its own reference, so this one can go.
    g_object_unref(css);

    widgets->textView = GTK_TEXT_VIEW(text);
    widgets->checkScroll = GTK_TOGGLE_BUTTON(follow);
    widgets->topCheckBox = GTK_TOGGLE_BUTTON(top);
    // The handlers receive the raw object address. It stays valid when the unique_ptr is moved,
    // and the destructor destroys the window, and with it these connections, before the object is
    // gone.
    g_signal_connect(clear, "clicked", G_CALLBACK(onClear), console.get());
    g_signal_connect(follow, "toggled", G_CALLBACK(onScrollChange), console.get());
    g_signal_connect(top, "toggled", G_CALLBACK(onTopChange), console.get());

    gtk_widget_show_all(widgets->window);
    gtk_window_present(GTK_WINDOW(widgets->window));
    // Stored before the events are handled below, because a handler running there would
    // dereference _widgets.
    console->_widgets = std::move(widgets);
    gtk::iterate();
    return console;
}

ConsoleWindow::~ConsoleWindow() {
    // The window goes while _widgets still exists, since members are destroyed only after this
    // body. The null test covers an object that open() gave up before handing over its widgets.
    if (_widgets && _widgets->window != nullptr) gtk_widget_destroy(_widgets->window);
    gtk::iterate();
}

void ConsoleWindow::trace(const std::string& bytes) {
    // One stray byte must not hide a frame's output: the valid text is
    // shown, with U+FFFD for each byte that is not part of a character.
    gchar* valid = g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size()));
    const std::string text(valid);
    g_free(valid);
    const ConsoleLog::Change change = _log.trace(text);
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(_widgets->textView);
    gtk_text_buffer_begin_user_action(buffer);
    GtkTextIter end;
    gtk_text_buffer_get_end_iter(buffer, &end);
    gtk_text_buffer_insert(buffer, &end, change.appended.data(), static_cast<gint>(change.appended.size()));
    // The model adds the new piece before it drops the oldest, and the buffer follows the same
    // order. The iterators are fetched after the insertion because changing the buffer invalidates
    // earlier ones.
    if (change.removedCharacters > 0) {
        GtkTextIter start;
        GtkTextIter cut;
        gtk_text_buffer_get_start_iter(buffer, &start);
        // Buffer offsets count characters, not bytes, the same unit the model uses: with 12
        // removed characters, offsets 0 up to 12 are deleted.
        gtk_text_buffer_get_iter_at_offset(buffer, &cut, static_cast<gint>(change.removedCharacters));
        gtk_text_buffer_delete(buffer, &start, &cut);
    }
    gtk_text_buffer_end_user_action(buffer);
    changeScroll();
}

void ConsoleWindow::clear() {
    // View and model are emptied together; if one kept its text, later removal counts would delete
    // the wrong characters.
    gtk_text_buffer_set_text(gtk_text_view_get_buffer(_widgets->textView), "", 0);
    _log.clear();
}

void ConsoleWindow::setFollowOutput(bool follow) {
    // When the box differs, setting it emits "toggled", whose handler calls this method again with
    // the box now matching. That inner call does the scrolling, so the outer one returns.
    if (gtk_toggle_button_get_active(_widgets->checkScroll) != follow) {
        gtk_toggle_button_set_active(_widgets->checkScroll, follow);  // toggles back here
        return;
    }
    changeScroll();
}

void ConsoleWindow::setKeepOnTop(bool onTop) {
    // Same round trip as in setFollowOutput: the box changes first, and the nested call sets the
    // window state.
    if (gtk_toggle_button_get_active(_widgets->topCheckBox) != onTop) {
        gtk_toggle_button_set_active(_widgets->topCheckBox, onTop);
        return;
    }
    gtk_window_set_keep_above(GTK_WINDOW(_widgets->window), onTop);
}

void ConsoleWindow::changeScroll() {
    if (!gtk_toggle_button_get_active(_widgets->checkScroll)) return;
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(_widgets->textView);
    GtkTextIter end;
    gtk_text_buffer_get_end_iter(buffer, &end);
    // The insert mark is the cursor, so placing the cursor at the end moves the mark there too,
    // and scrolling to the mark then shows the newest output.
    GtkTextMark* mark = gtk_text_buffer_get_insert(buffer);
    gtk_text_buffer_place_cursor(buffer, &end);
    gtk_text_view_scroll_mark_onscreen(_widgets->textView, mark);
}

std::string ConsoleWindow::shownText() const {
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(_widgets->textView);
    GtkTextIter start;
    GtkTextIter end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    gchar* text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
    std::string shown(text);
    g_free(text);
    return shown;
}

}  // namespace stage2d
