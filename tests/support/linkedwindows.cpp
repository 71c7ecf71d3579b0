// SPDX-License-Identifier: MIT
#include "support/linkedwindows.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "link/link.h"
#include "platform/sockets/clientsocket.h"
#include "platform/sockets/serversocket.h"
#include "platform/widgets/linelist.h"
#include "support/controls.h"
#include "support/modalwatcher.h"

// Lets tests work real windows as players would: the port one window listens on is given to
// another as the port of its next call, then the Connect button and its host dialog start the
// connection. Building a LinkedWindows only starts this, so linked() has to return true before a
// test relies on the link.
quint16 ListeningPort(const TForm1& window) {
    return window.link()->listeningPort();
}

int AcceptedCalls(const TForm1& window) {
    return window.link()->acceptedCount();
}

bool CallStands(const TForm1& window) {
    return window.link()->calling();
}

void CallNextOn(TForm1& window, quint16 port) {
    window.link()->setCallPort(port);
}

std::unique_ptr<TForm1> TestWindow() {
    return std::make_unique<TForm1>(0, 0);
}

void PressConnect(TForm1& from, ModalWatcher& watcher, const QString& host, quint16 port) {
    CallNextOn(from, port);
    // Queued before the click, since a dialog that opens with no action waiting is rejected. The
    // action holds its own copy of the host.
    watcher.onNextDialog([host](QDialog* d) { ModalWatcher::TypeAndConfirm(d, host); });
    from.findChild<QPushButton*>(QStringLiteral("Button3"))->click();
}

LinkedWindows::LinkedWindows(ModalWatcher& watcher, const QString& host)
    : connecting(TestWindow())
    , accepting(TestWindow()) {
    PressConnect(*connecting, watcher, host, ListeningPort(*accepting));
}

bool LinkedWindows::linked() const {
    // Handles events while it polls, so both windows can get on with the connection; false after
    // ten seconds.
    return QTest::qWaitFor(
        [this] {
            return CallStands(*connecting) &&
                   connecting->StatusText().startsWith(QStringLiteral("Connected to: ")) &&
                   AcceptedCalls(*accepting) == 1;
        },
        10000);
}

// QTest::keyClicks drops what Latin-1 lacks, so other letters go as the key a Russian layout
// gives: the upper-case letter's code, the character as the text.
void Type(QWidget* widget, const QString& text) {
    for (const QChar c : text) {
        // The split is at ASCII, not at Latin-1: 'é' (233) goes the second way too. 'ж' (U+0436)
        // is sent as key 0x0416 with the text "ж".
        if (c.unicode() < 128)
            QTest::keyClick(widget, c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key(c.toUpper().unicode()), QString(c),
                                Qt::NoModifier);
    }
}

void Say(const TForm1& window, const QString& text) {
    auto* const entry = Control<QLineEdit>(window, "Edit1");
    Type(entry, text);
    QTest::keyClick(entry, Qt::Key_Return);
}

QStringList MoveList(const TForm1& window) {
    return window.findChild<LineList*>(QStringLiteral("RichEdit1"))->lines();
}

QStringList ChatLines(const TForm1& window) {
    return window.findChild<LineList*>(QStringLiteral("memo1"))->lines();
}
