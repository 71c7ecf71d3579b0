// SPDX-License-Identifier: MIT
#include "bench/screenprobe.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <thread>

ScreenProbe::~ScreenProbe() {
    // Null when `open` was never called or got no connection; XCloseDisplay needs a real one.
    if (display_)
        XCloseDisplay(display_);
}

QString ScreenProbe::open(const QString& display) {
    display_ = XOpenDisplay(display.toLocal8Bit().constData());
    if (!display_)
        return QStringLiteral("X display %1 did not answer").arg(display);
    int event = 0;
    int error = 0;
    int major = 0;
    int minor = 0;
    // The connection stays open when this fails, and the destructor closes it.
    if (!XTestQueryExtension(display_, &event, &error, &major, &minor))
        return QStringLiteral("X display %1 has no XTest").arg(display);
    return {};
}

QByteArray ScreenProbe::pixels(const QRect& area) {
    // Reading the root window with its subwindows gives what is visible there. The area must lie
    // wholly on the screen, or the server answers with a BadMatch error.
    XImage* image = XGetImage(display_, DefaultRootWindow(display_), area.x(), area.y(),
                              static_cast<unsigned>(area.width()),
                              static_cast<unsigned>(area.height()), AllPlanes, ZPixmap);
    if (!image)
        return {};
    // QByteArray copies the data here, so the image can be destroyed before the bytes are
    // returned.
    QByteArray bytes(image->data, static_cast<qsizetype>(image->bytes_per_line) * image->height);
    XDestroyImage(image);
    return bytes;
}

std::vector<QByteArray> ScreenProbe::pixels(const std::vector<QRect>& areas) {
    std::vector<QByteArray> shown;
    for (const QRect& area : areas)
        shown.push_back(pixels(area));
    return shown;
}

bool ScreenProbe::waitForChange(const std::vector<QRect>& areas,
                                const std::vector<QByteArray>& before,
                                std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // A changed area stays counted even if it later returns to its old look, and is not read
    // again. `before` needs an entry for each area, in the same order.
    std::vector<bool> changed(areas.size(), false);
    std::size_t left = areas.size();
    while (left > 0) {
        for (std::size_t i = 0; i < areas.size(); ++i)
            if (!changed[i] && pixels(areas[i]) != before[i]) {
                changed[i] = true;
                --left;
            }
        // Checked after a full pass, so even a zero limit gets one look, and a change found in the
        // last pass still counts.
        if (left > 0 && std::chrono::steady_clock::now() > deadline)
            return false;
    }
    return true;
}

void ScreenProbe::waitForStill(const std::vector<QRect>& areas) {
    std::vector<QByteArray> last = pixels(areas);
    // Gives up silently after 200 reads, at least 400 ms, so an area that keeps changing cannot
    // hold the caller forever.
    for (int i = 0; i < 200; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        std::vector<QByteArray> now = pixels(areas);
        if (now == last)
            return;
        last = std::move(now);
    }
}

void ScreenProbe::press(QPoint at) {
    // The motion goes first because a button event carries no position: it lands wherever the
    // pointer is. Screen -1 means the one the pointer is on.
    XTestFakeMotionEvent(display_, -1, at.x(), at.y(), CurrentTime);
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    // Sends the buffered requests without waiting for the server to handle them.
    XFlush(display_);
}

void ScreenProbe::type(char latin1) {
    // Keysyms of ASCII letters equal their character codes: 'a' is 0x61, as is XK_a.
    typeKey(static_cast<unsigned long>(latin1));
}

void ScreenProbe::erase() {
    typeKey(XK_BackSpace);
}

void ScreenProbe::typeKey(unsigned long keysym) {
    // The server's keyboard mapping picks the key. No modifier is pressed with it.
    const KeyCode key = XKeysymToKeycode(display_, static_cast<KeySym>(keysym));
    XTestFakeKeyEvent(display_, key, True, CurrentTime);
    XTestFakeKeyEvent(display_, key, False, CurrentTime);
    XFlush(display_);
}
