// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QPoint>
#include <QRect>
#include <QString>

#include <chrono>
#include <vector>

// A player's eyes and hands on one X server: what the screen shows in an area, read back from
// the server itself, and presses and keys sent through the XTest extension, as the pointer
// and the keyboard would send them.
class ScreenProbe {
public:
    ScreenProbe() = default;
    ~ScreenProbe();
    ScreenProbe(const ScreenProbe&) = delete;
    ScreenProbe& operator=(const ScreenProbe&) = delete;

    // Empty on success, else why the display cannot be used.
    QString open(const QString& display);

    // The pixels the screen shows in `area` now.
    QByteArray pixels(const QRect& area);
    std::vector<QByteArray> pixels(const std::vector<QRect>& areas);

    // Waits until each area shows something else than it did in `before`; false when `limit`
    // ran out first.
    bool waitForChange(const std::vector<QRect>& areas, const std::vector<QByteArray>& before,
                       std::chrono::milliseconds limit);
    // Waits until the areas look the same on two reads in a row.
    void waitForStill(const std::vector<QRect>& areas);

    // A press and release of the left button at `at`.
    void press(QPoint at);
    // A press and release of the key for the letter `latin1`.
    void type(char latin1);
    // A press and release of Backspace.
    void erase();

private:
    void typeKey(unsigned long keysym);

    struct _XDisplay* display_ = nullptr;
};
