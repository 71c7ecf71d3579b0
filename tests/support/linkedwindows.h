// SPDX-License-Identifier: MIT
#pragma once

#include <QStringList>

class QWidget;

#include <memory>

#include "app/unit1.h"

class ModalWatcher;

// The one place the tests reach a window's sockets: the port it listens on, how many calls it has
// taken, whether its own call stands, and the port its next call goes to.
quint16 ListeningPort(const TForm1& window);
int AcceptedCalls(const TForm1& window);
bool CallStands(const TForm1& window);
void CallNextOn(TForm1& window, quint16 port);

// A window on a port the system picks, as every test window is.
std::unique_ptr<TForm1> TestWindow();

// Presses "Connect" on `from` and confirms `host` in the dialog, the attempt going to `port`.
void PressConnect(TForm1& from, ModalWatcher& watcher, const QString& host, quint16 port);

// Two windows, the first connected out to the second over loopback, as two players would be
// after one of them pressed "Connect" and typed `host`.
struct LinkedWindows {
    explicit LinkedWindows(ModalWatcher& watcher,
                           const QString& host = QStringLiteral("127.0.0.1"));
    // True once both sides hold the connection and show their status texts.
    bool linked() const;

    std::unique_ptr<TForm1> connecting;
    std::unique_ptr<TForm1> accepting;
};

// Types into a widget as a person would, also letters that Latin-1 lacks.
void Type(QWidget* widget, const QString& text);
// Types a chat line into the window's entry and presses Enter.
void Say(const TForm1& window, const QString& text);

// What a window's controls show, by name.
QStringList MoveList(const TForm1& window);
QStringList ChatLines(const TForm1& window);
