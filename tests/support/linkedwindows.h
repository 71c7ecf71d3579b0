#pragma once

#include <QStringList>

#include <memory>

#include "app/unit1.h"

class ModalWatcher;

// A window on a port the system picks, as every test window is.
std::unique_ptr<TForm1> TestWindow();

// Presses "Connect" on `from` and confirms `host` in the dialog, the attempt going to `port`.
void PressConnect(TForm1& from, ModalWatcher& watcher, const QString& host, quint16 port);

// Two windows, the first connected out to the second over loopback, as two players would be
// after one of them pressed "Connect".
struct LinkedWindows {
    explicit LinkedWindows(ModalWatcher& watcher);
    // True once both sides hold the connection and show their status texts.
    bool linked() const;

    std::unique_ptr<TForm1> connecting;
    std::unique_ptr<TForm1> accepting;
};

// What a window's controls show, by name.
QStringList MoveList(const TForm1& window);
QStringList ChatLines(const TForm1& window);
