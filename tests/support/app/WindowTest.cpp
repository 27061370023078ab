/*
 * Fixture helpers around one DialogMain per test. SetUp connects to X, builds the dialog with the
 * fixture's ScriptedPrompts and a one-entry argv, and paints the window unless the suite says
 * otherwise. The helpers then drive the dialog by queuing chooser answers, setting key and pointer
 * events directly, and reading the status strip.
 */
#include "WindowTest.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include <FL/Fl.H>

#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>

#include "Fl_StatisticsBox.h"
#include "GuiTest.h"
#include "SyntheticRadiograph.h"
#include "XConnect.h"

void WindowTest::SetUp() {
    ASSERT_TRUE(ConnectToX()) << "no X server at DISPLAY";
    ASSERT_TRUE(gui::openDisplay());
    // argv ends with a null pointer as a real main's does; argv0 is a member, so the pointer
    // refers to storage the fixture owns.
    std::vector<char*> argv = {&argv0[0], nullptr};
    dialog = std::make_unique<DialogMain>(1, argv.data(), &prompts);
    win = dialog->Window();
    if (PaintFirst()) {
        ASSERT_TRUE(gui::showAndPaint(*win));
    }
}

void WindowTest::TearDown() {
    // The dialog leaves its window to the toolkit; a test ends both.
    dialog.reset();
    delete win;
    win = nullptr;
}

std::string WindowTest::radiograph(const std::string& name, int width, uint64_t seed) {
    SyntheticRadiographOptions options;
    options.width = width;
    options.seed = seed;
    const std::string path = dir.file(name);
    // A failed write counts as a test failure, but the path is still returned so the caller can go
    // on.
    EXPECT_TRUE(SyntheticRadiograph(options).Write(path));
    return path;
}

void WindowTest::choose(const std::string& name, int result) {
    // Queued before the click, so the button's callback finds the answer when it opens the
    // chooser.
    prompts.answers.push_back({result, name});
    dialog->LoadButton()->do_callback();
}

int WindowTest::key(int keysym, int state, const char* text) {
    Fl::focus(dialog->LoadButton());
    // The toolkit keeps the pointer to the event's text.
    static char buffer[8];
    // Text longer than seven bytes is cut to fit; snprintf always terminates it.
    std::snprintf(buffer, sizeof buffer, "%s", text);
    Fl::e_keysym = keysym;
    Fl::e_text = buffer;
    Fl::e_length = static_cast<int>(std::strlen(buffer));
    Fl::e_state = state;
    // The event is handed to the toolkit directly rather than through the X server; settle then
    // lets any redraw it caused reach the screen.
    const int taken = Fl::handle(FL_KEYBOARD, win);
    gui::settle();
    return taken;
}

std::string LabelOf(const Fl_Widget* w) {
    return w->label() ? w->label() : "";
}

void WindowTest::at(int x, int y, int state) {
    gui::pointerAt(*win, x, y, state);
}

std::string WindowTest::stripText() const {
    std::string text;
    // Every line gets a newline, the last included, so lines a and b give "a\nb\n".
    for (const std::string& line : dialog->StatisticsBox()->toollines())
        text += line + "\n";
    return text;
}
