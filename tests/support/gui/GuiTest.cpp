/*
 * Runs real FLTK windows on an X server for tests. openDisplay makes the connection the toolkit
 * then uses, so it comes before anything that touches fl_display. showAndPaint and settle bring a
 * window to a painted state, readBack copies its pixels into an RgbPicture, and samePicture and
 * allPixels compare pictures with a readable message. pointerAt sets input state directly in the
 * toolkit's event globals. Every wait polls Fl::wait in 10 ms steps against a steady_clock
 * deadline.
 */
#include "GuiTest.h"

// For Fl_X's wait_for_expose flag (Fl_Window::wait_for_expose() waits
// without a bound); defined before the first FL/ header pulls in FL/x.H.
#define FL_INTERNALS

#include <chrono>
#include <cstdlib>
#include <thread>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

namespace gui {

namespace {

const int kScreenDepth = 24; // bits; an 8-bit screen maps colours to a palette
const std::chrono::seconds kConnectTimeout(10);

// A window counts only once it has an X id and the server reports it viewable, meaning it and all
// its ancestors are mapped.
bool viewable(Fl_Window& win) {
    XWindowAttributes attrs;
    return fl_xid(&win) && XGetWindowAttributes(fl_display, fl_xid(&win), &attrs) &&
           attrs.map_state == IsViewable;
}

} // namespace

::testing::AssertionResult openDisplay() {
    if (!std::getenv("DISPLAY"))
        return ::testing::AssertionFailure() << "DISPLAY is not set: run under a 24-bit Xvfb";
    // Only the first call connects; later calls reuse fl_display and only check the depth again.
    if (!fl_display) {
        // A busy server now and then refuses a connection, and
        // fl_open_display() would end the process on that; so connect here,
        // retrying within a bound, and hand the connection to the toolkit.
        const auto deadline = std::chrono::steady_clock::now() + kConnectTimeout;
        Display* d = XOpenDisplay(nullptr);
        // Tries every 50 ms for up to 10 s; a server that starts accepting after 120 ms is reached
        // on the fourth try, at about 150 ms.
        while (!d && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            d = XOpenDisplay(nullptr);
        }
        if (!d)
            return ::testing::AssertionFailure()
                   << "cannot open X display " << std::getenv("DISPLAY");
        fl_open_display(d);
    }
    // Checked on every call, including when the display was already open.
    const int depth = DefaultDepth(fl_display, fl_screen);
    if (depth < kScreenDepth)
        return ::testing::AssertionFailure()
               << "the X screen is " << depth << " bits deep, " << kScreenDepth << " are needed";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult showAndPaint(Fl_Window& win, double timeoutSeconds) {
    win.show();
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    // Both waits share one deadline, so showAndPaint gives up after about timeoutSeconds in all.
    while (!viewable(win)) {
        if (std::chrono::steady_clock::now() > deadline)
            return ::testing::AssertionFailure()
                   << "window not viewable after " << timeoutSeconds << " s";
        Fl::wait(0.01);
    }
    // Until its first expose has been handled FLTK does not paint a window
    // at all, whatever its damage.
    while (Fl_X::i(&win)->wait_for_expose) {
        if (std::chrono::steady_clock::now() > deadline)
            return ::testing::AssertionFailure()
                   << "window not exposed after " << timeoutSeconds << " s";
        // XSync flushes the requests and waits for the server, so the expose is queued for
        // Fl::wait to handle.
        XSync(fl_display, False);
        Fl::wait(0.01);
    }
    // Marks the whole window damaged after the expose, so settle paints every part of it.
    win.redraw();
    settle();
    return ::testing::AssertionSuccess();
}

bool waitFor(const std::function<bool()>& done, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // done is asked once more after the loop, so a condition met during the last wait is still
    // reported.
    while (!done() && std::chrono::steady_clock::now() < deadline)
        Fl::wait(0.01);
    return done();
}

namespace {

struct PasteReceiver : Fl_Box {
    std::string got;
    bool pasted = false;
    PasteReceiver() : Fl_Box(0, 0, 10, 10) {}
    int handle(int e) override {
        if (e != FL_PASTE)
            return Fl_Box::handle(e);
        // The text is copied while the event is being handled, into the receiver's own string.
        got.assign(Fl::event_text(), static_cast<size_t>(Fl::event_length()));
        pasted = true;
        return 1;
    }
};

} // namespace

::testing::AssertionResult pasteClipboard(std::string& text) {
    // The receiver is created between the window's construction and end(), so it becomes the
    // window's child and is deleted with it.
    Fl_Window other(20, 20);
    auto* receiver = new PasteReceiver; // the window owns it
    other.end();
    if (!showAndPaint(other))
        return ::testing::AssertionFailure() << "the window to paste into did not show";
    // Source 1 asks for the clipboard rather than the primary selection. The text arrives later as
    // an FL_PASTE event, hence the wait.
    Fl::paste(*receiver, 1);
    if (!waitFor([&] { return receiver->pasted; }))
        return ::testing::AssertionFailure() << "no paste of the clipboard arrived";
    text = receiver->got;
    return ::testing::AssertionSuccess();
}

void pointerAt(Fl_Window& win, int x, int y, int state) {
    // Only the toolkit's event globals change; no event is sent and the real pointer does not
    // move.
    Fl::e_x = x;
    Fl::e_y = y;
    // Root coordinates add the window's screen position: point (10, 5) of a window at (100, 200)
    // gives (110, 205).
    Fl::e_x_root = x + win.x_root();
    Fl::e_y_root = y + win.y_root();
    Fl::e_state = state;
}

void settle() {
    // check handles pending events, flush draws damaged windows, and XSync waits until the server
    // has done the drawing.
    Fl::check();
    Fl::flush();
    XSync(fl_display, False);
}

RgbPicture readBack(Fl_Window& win, int x, int y, int w, int h) {
    // A hidden window or a zero or negative size gives an empty picture without reading.
    if (!win.shown() || w <= 0 || h <= 0)
        return RgbPicture();
    settle();
    win.make_current();
    // With a null buffer fl_read_image allocates the w*h*3 bytes with new[]; they are copied, then
    // freed with delete[].
    uchar* p = fl_read_image(nullptr, x, y, w, h);
    if (!p)
        return RgbPicture();
    std::vector<uint8_t> bytes(p, p + static_cast<size_t>(w) * h * 3);
    delete[] p;
    return RgbPicture(w, h, std::move(bytes));
}

Rgb toolkitColor(Fl_Color c) {
    uchar r = 0, g = 0, b = 0;
    Fl::get_color(c, r, g, b);
    return Rgb{r, g, b};
}

::testing::AssertionResult samePicture(const RgbPicture& expected, const RgbPicture& actual) {
    if (expected.w() != actual.w() || expected.h() != actual.h())
        return ::testing::AssertionFailure()
               << "size " << actual.w() << " x " << actual.h() << ", expected " << expected.w()
               << " x " << expected.h();
    // Every differing pixel is counted, but only the first in row order is remembered for the
    // message.
    int firstX = -1, firstY = -1;
    long differing = 0;
    for (int y = 0; y < actual.h(); ++y)
        for (int x = 0; x < actual.w(); ++x)
            if (expected.at(x, y) != actual.at(x, y)) {
                if (differing++ == 0) {
                    firstX = x;
                    firstY = y;
                }
            }
    if (differing == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << differing << " pixel(s) differ; first at (" << firstX << ", " << firstY
           << "): " << actual.at(firstX, firstY) << ", expected " << expected.at(firstX, firstY);
}

::testing::AssertionResult allPixels(const RgbPicture& actual, Rgb c) {
    if (actual.empty())
        return ::testing::AssertionFailure() << "empty picture";
    // Builds a picture of the same size filled with c and reuses samePicture's message.
    return samePicture(RgbPicture(actual.w(), actual.h(), c), actual);
}

} // namespace gui
