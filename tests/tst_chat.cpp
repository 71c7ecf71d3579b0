// SPDX-License-Identifier: MIT
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#include "app/unit1.h"
#include "link/link.h"
#include "platform/sockets/connection.h"
#include "platform/sockets/serversocket.h"
#include "platform/widgets/linelist.h"
#include "support/controls.h"
#include "support/filesizelimit.h"
#include "support/linkedwindows.h"
#include "support/modalwatcher.h"
#include "support/plainsockets.h"
#include "support/rawpeer.h"
#include "support/runahead.h"

namespace {

// Tests a window's chat: what keys do in the entry and the name field, what goes out to the peer
// and comes in from it, how the chat reads to a screen reader and how it is saved. Many tests link
// a RawPeer to a window and compare the entry, the lines shown and the bytes received for the same
// input. Text travels as Windows-1251, with nothing on the wire to separate one line from the
// next. The watcher made by init has to be told what to do with a dialog before the click that
// opens it.
QLineEdit* Entry(const TForm1& form) {
    return Control<QLineEdit>(form, "Edit1");
}

QLineEdit* NameField(const TForm1& form) {
    return Control<QLineEdit>(form, "Edit2");
}

// A key held down: the first key-down, then the auto-repeats, then the key-up.
void HoldKey(QWidget* widget, Qt::Key key, const QString& text, int repeats) {
    QKeyEvent first(QEvent::KeyPress, key, Qt::NoModifier, text, false);
    // sendEvent returns only after the widget has handled the event, so the events can live on the
    // stack.
    QApplication::sendEvent(widget, &first);
    for (int i = 0; i < repeats; ++i) {
        // The last argument marks an auto-repeat. With repeats = 2 the widget gets three key-downs
        // and a single key-up.
        QKeyEvent again(QEvent::KeyPress, key, Qt::NoModifier, text, true);
        QApplication::sendEvent(widget, &again);
    }
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text, false);
    QApplication::sendEvent(widget, &up);
}

// Everything the window has sent to the peer so far: a marker sent last tells when all is in.
QByteArray SentSoFar(TForm1& form, RawPeer& peer) {
    const QByteArray marker("#end#");
    // TCP keeps the order of bytes, so once the marker is in, nothing sent before it can still be
    // on its way. The text under test must not itself end with the marker.
    form.SendToPeer(QString::fromLatin1(marker));
    QByteArray all;
    (void)QTest::qWaitFor(
        [&] {
            // Read straight from the socket, past RawPeer's own store, so each call returns only
            // what came since the previous one. Mixing this with the peer's receive methods would
            // split the bytes between the two.
            all += peer.socket.readAll();
            return all.endsWith(marker);
        },
        5000);
    // The failure is handed back as the result, so the caller's comparison fails and prints what
    // did arrive.
    if (!all.endsWith(marker))
        return "(marker never arrived) " + all;
    all.chop(marker.size());
    return all;
}

QByteArray Contents(const QString& path) {
    QFile file(path);
    // An unreadable file comes back as a text no test expects, so the comparison fails with the
    // path in its message.
    if (!file.open(QIODevice::ReadOnly))
        return "(cannot read " + path.toUtf8() + ")";
    return file.readAll();
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

// Presses the chat's "Сохранить" and chooses `path` in the dialog.
void SaveChat(TForm1& form, ModalWatcher& watcher, const QString& path) {
    // The answer has to be waiting before the click: the dialog runs inside click(), and when that
    // returns the save is over, done or failed.
    watcher.onNextDialog([path](QDialog* d) { ModalWatcher::ChooseFile(d, path); });
    Control<QPushButton>(form, "Button6")->click();
}

// Has the peer send one chat line and waits until the window shows it.
bool PeerSays(const TForm1& form, RawPeer& peer, const QByteArray& bytes) {
    // Counts lines instead of comparing text, so the bytes have to make exactly one line: with 2
    // shown before, it waits for 3.
    const qsizetype before = ChatLines(form).size();
    peer.send(bytes);
    return QTest::qWaitFor([&] { return ChatLines(form).size() == before + 1; }, 5000);
}

// Runs a function from the event loop ahead of every event already waiting there, as a key the
// player pressed can be handled before the notification queued just before it.
using Keys = std::function<void(QLineEdit* entry)>;

} // namespace

// Lets a std::function be a column of the data tables. The macro has to stand outside any
// namespace, which is why it comes after the closing brace.
Q_DECLARE_METATYPE(Keys)

class TestChat : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void keyRules_data();
    void keyRules();
    void enterWithoutConnection();
    void failingSendKeepsLine_data();
    void failingSendKeepsLine();
    void lineTypedWhileTheLinkFails();
    void focusDoesNotSelect();
    void nameFieldRefusesALeadingBrace_data();
    void nameFieldRefusesALeadingBrace();
    void quickPhrases_data();
    void quickPhrases();
    void clearEmptiesThisCopyOnly();

    void russianBetweenLinkedWindows();
    void russianBytesOnTheWire();
    void russianBytesFromPeer_data();
    void russianBytesFromPeer();

    void endlessLineComesInPieces();
    void screenReaderReadsTheChat();

    void saveChatBytes();
    void saveEmptyAndCleared();
    void saveLongWrappedLine();
    void saveTwiceReplaces();
    void saveTakesLinesArrivingMeanwhile();
    void saveCancelled();
    void saveFailures();

private:
    std::unique_ptr<TForm1> ShownWindow();

    std::unique_ptr<ModalWatcher> watcher;
    QTemporaryDir dir;
};

void TestChat::init() {
    watcher = std::make_unique<ModalWatcher>();
}

void TestChat::cleanup() {
    watcher.reset();
}

std::unique_ptr<TForm1> TestChat::ShownWindow() {
    auto form = TestWindow();
    form->show();
    // A window that does not appear only leaves a warning in the log; the test goes on with it.
    if (!QTest::qWaitForWindowExposed(form.get()))
        qWarning("window not exposed");
    return form;
}

// Each row holds the name, the keys to run on the entry, and what must then be in the entry, in
// the chat and on the wire. One rule runs through the brace rows: a key that finds a brace in the
// entry empties it first and then does its own work, except that Enter then sends nothing.
void TestChat::keyRules_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<Keys>("keys");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QByteArray>("sent");

    // Captures the text by value, because the row is run long after this function has returned.
    const auto type = [](const QString& text) {
        return Keys([text](QLineEdit* e) { Type(e, text); });
    };
    const auto key = [](const QString& before, Qt::Key k, Qt::KeyboardModifiers mods = {}) {
        return Keys([before, k, mods](QLineEdit* e) {
            Type(e, before);
            QTest::keyClick(e, k, mods);
        });
    };
    const QString ivan = QStringLiteral("Ivan");
    const QStringList none;

    // The entry goes "a", "a{", and then b finds the brace, empties the entry and is typed into
    // it: "b".
    QTest::newRow("letter, brace, letter") << ivan << type("a{b") << "b" << none << QByteArray();
    QTest::newRow("brace typed first stays until the next key")
        << ivan << type("{ab") << "ab" << none << QByteArray();
    // The whole of "ab{" goes, not just the brace that Backspace alone would remove.
    QTest::newRow("backspace after brace")
        << ivan << key("ab{", Qt::Key_Backspace) << "" << none << QByteArray();
    // Not even the name is sent. That differs from Enter in an entry that was empty from the
    // start, which sends the prefix "Ivan: ".
    QTest::newRow("enter with brace")
        << ivan << key("hi{", Qt::Key_Return) << "" << none << QByteArray();
    // The brace counts wherever it stands, not only as the last character typed.
    QTest::newRow("enter with brace inside") << ivan << Keys([](QLineEdit* e) {
        e->setText(QStringLiteral("a{1,2}b"));
        QTest::keyClick(e, Qt::Key_Return);
    }) << "" << none << QByteArray();
    QTest::newRow("tab after brace")
        << ivan << key("x{", Qt::Key_Tab) << "" << none << QByteArray();
    // setText brings the brace in without a key press, so it stays until the next key; a modifier
    // pressed alone is enough to clear it.
    QTest::newRow("pasted brace, then shift alone") << ivan << Keys([](QLineEdit* e) {
        e->setText(QStringLiteral("a{b"));
        QTest::keyClick(e, Qt::Key_Shift);
    }) << "" << none << QByteArray();
    QTest::newRow("pasted brace, then control alone") << ivan << Keys([](QLineEdit* e) {
        e->insert(QStringLiteral("{5,5}"));
        QTest::keyClick(e, Qt::Key_Control);
    }) << "" << none << QByteArray();
    // Alt empties the entry, so only the "ok" typed after it is left for Enter to send.
    QTest::newRow("pasted brace is never sent") << ivan << Keys([](QLineEdit* e) {
        e->insert(QStringLiteral("{5,5}"));
        QTest::keyClick(e, Qt::Key_Alt);
        Type(e, QStringLiteral("ok"));
        QTest::keyClick(e, Qt::Key_Return);
    }) << "" << QStringList{"Ivan: ok"} << QByteArray("Ivan: ok");
    QTest::newRow("pasted brace, then enter") << ivan << Keys([](QLineEdit* e) {
        e->insert(QStringLiteral("hi {"));
        QTest::keyClick(e, Qt::Key_Return);
    }) << "" << none << QByteArray();

    QTest::newRow("name and line") << ivan << key("hi", Qt::Key_Return) << ""
                                   << QStringList{"Ivan: hi"} << QByteArray("Ivan: hi");
    QTest::newRow("blank name") << "   " << key("hi", Qt::Key_Return) << "" << QStringList{"hi"}
                                << QByteArray("hi");
    // \x01 is neither a blank nor a printable character, so a name has to hold something visible
    // to count, not merely something other than whitespace.
    QTest::newRow("control characters for a name")
        << QStringLiteral("\t \x01") << key("hi", Qt::Key_Return) << "" << QStringList{"hi"}
        << QByteArray("hi");
    // Blanks are looked past only to decide whether there is a name; the name itself goes out
    // untrimmed.
    QTest::newRow("blanks around the name kept")
        << "  Ivan  " << key("hi", Qt::Key_Return) << "" << QStringList{"  Ivan  : hi"}
        << QByteArray("  Ivan  : hi");
    QTest::newRow("one letter for a name") << " x\t" << key("hi", Qt::Key_Return) << ""
                                           << QStringList{" x\t: hi"} << QByteArray(" x\t: hi");
    // A line of ours that began with '{' would be a move on the peer's board.
    QTest::newRow("name beginning with a brace goes unsaid")
        << "{3,4}" << key("hi", Qt::Key_Return) << "" << QStringList{"hi"} << QByteArray("hi");
    // The brace counts as leading even behind a blank and a tab.
    QTest::newRow("blanks, then a brace") << QStringLiteral(" \t{3,4}") << key("hi", Qt::Key_Return)
                                          << "" << QStringList{"hi"} << QByteArray("hi");
    // With x in front, the line sent cannot begin with a brace, so the name may stay as it is.
    QTest::newRow("brace inside the name sent unchanged")
        << "x{3,4}" << key("hi", Qt::Key_Return) << "" << QStringList{"x{3,4}: hi"}
        << QByteArray("x{3,4}: hi");
    QTest::newRow("no name") << "" << key("hi", Qt::Key_Return) << "" << QStringList{"hi"}
                             << QByteArray("hi");
    QTest::newRow("empty entry sends the prefix")
        << ivan << key("", Qt::Key_Return) << "" << QStringList{"Ivan: "} << QByteArray("Ivan: ");
    // An empty line is shown in the chat although it puts no byte on the wire.
    QTest::newRow("empty entry, empty name")
        << "" << key("", Qt::Key_Return) << "" << QStringList{""} << QByteArray();
    QTest::newRow("name read afresh for each line") << ivan << Keys([](QLineEdit* e) {
        Type(e, QStringLiteral("a"));
        QTest::keyClick(e, Qt::Key_Return);
        // The lambda is given only the entry, so it reaches the form through the entry's window().
        // Nothing separates the two lines on the wire, hence "Ivan: aPetr: b" as one run of bytes.
        NameField(*static_cast<TForm1*>(e->window()))->setText(QStringLiteral("Petr"));
        Type(e, QStringLiteral("b"));
        QTest::keyClick(e, Qt::Key_Return);
    }) << "" << QStringList{"Ivan: a", "Petr: b"} << QByteArray("Ivan: aPetr: b");

    QTest::newRow("shift+enter") << ivan << key("hi", Qt::Key_Return, Qt::ShiftModifier) << ""
                                 << QStringList{"Ivan: hi"} << QByteArray("Ivan: hi");
    QTest::newRow("ctrl+enter") << ivan << key("hi", Qt::Key_Return, Qt::ControlModifier) << ""
                                << QStringList{"Ivan: hi"} << QByteArray("Ivan: hi");
    QTest::newRow("alt+enter") << ivan << key("hi", Qt::Key_Return, Qt::AltModifier) << ""
                               << QStringList{"Ivan: hi"} << QByteArray("Ivan: hi");
    QTest::newRow("keypad enter") << ivan << key("hi", Qt::Key_Enter, Qt::KeypadModifier) << ""
                                  << QStringList{"Ivan: hi"} << QByteArray("Ivan: hi");
    // The first key-down sends "hi" and empties the entry; the two repeats find it empty, and each
    // sends the prefix alone.
    QTest::newRow("enter held down") << ivan << Keys([](QLineEdit* e) {
        Type(e, QStringLiteral("hi"));
        HoldKey(e, Qt::Key_Return, QStringLiteral("\r"), 2);
    }) << "" << QStringList{"Ivan: hi", "Ivan: ", "Ivan: "}
                                     << QByteArray("Ivan: hiIvan: Ivan: ");
    // The first a finds the brace and replaces it, then the repeats add to it: "a", "aa", "aaa".
    QTest::newRow("letter held down after brace") << ivan << Keys([](QLineEdit* e) {
        Type(e, QStringLiteral("{"));
        HoldKey(e, Qt::Key_A, QStringLiteral("a"), 2);
    }) << "aaa" << none << QByteArray();
}

void TestChat::keyRules() {
    QFETCH(QString, name);
    QFETCH(Keys, keys);
    QFETCH(QString, entry);
    QFETCH(QStringList, shown);
    QFETCH(QByteArray, sent);

    const auto form = ShownWindow();
    RawPeer peer;
    QVERIFY(peer.connectTo(*form));
    NameField(*form)->setText(name);
    Entry(*form)->setFocus();

    keys(Entry(*form));

    QCOMPARE(Entry(*form)->text(), entry);
    QCOMPARE(ChatLines(*form), shown);
    QCOMPARE(SentSoFar(*form, peer), sent);
    // No row may open a message box: a refused line is dropped in silence.
    QCOMPARE(watcher->texts(), QStringList());
}

// Having nobody to send to is not an error: the line shows, the entry empties and no box opens. An
// error comes only when there is a connection that cannot take the line, as in
// failingSendKeepsLine.
void TestChat::enterWithoutConnection() {
    const auto form = ShownWindow();
    NameField(*form)->setText(QStringLiteral("Ivan"));
    Say(*form, QStringLiteral("anyone?"));
    QCOMPARE(ChatLines(*form), QStringList{"Ivan: anyone?"});
    QCOMPARE(Entry(*form)->text(), QString());
    QCOMPARE(watcher->texts(), QStringList());
}

void TestChat::failingSendKeepsLine_data() {
    QTest::addColumn<bool>("resets");
    QTest::newRow("the peer closes") << false;
    // The send told of the end already: the link's error is not told again in the chat.
    QTest::newRow("the peer resets") << true;
}

// Whatever ends the link, a line typed is shown in the chat, or stays in the entry with the
// error: never neither.
void TestChat::failingSendKeepsLine() {
    QFETCH(bool, resets);
    const auto form = ShownWindow();
    NameField(*form)->setText(QStringLiteral("Ivan"));
    RawPeer peer;
    QVERIFY(peer.connectTo(*form));
    Type(Entry(*form), QStringLiteral("hi"));

    // Enter comes in after the peer has gone but before that is handled: the connection is
    // still the one to send on, and it can take nothing.
    Connection* const connection = form->link()->acceptedConnection(0);
    QVERIFY(connection);
    // The signals of this inner socket are the earliest news of the end, ahead of the window's own
    // handling of it.
    auto* const socket = connection->findChild<QTcpSocket*>();
    QVERIFY(socket);
    bool pressed = false;
    // The event is posted with high priority and so overtakes the queued handling of the end.
    // Without that Enter would find the connection already gone, and the line would simply show in
    // the chat.
    RunAhead enter([&] {
        pressed = true;
        QTest::keyClick(Entry(*form), Qt::Key_Return);
    });
    // Either signal may be the first to tell of the end, so both post the key.
    connect(socket, &QAbstractSocket::disconnected, &enter, [&enter] { enter.post(); });
    connect(socket, &QAbstractSocket::errorOccurred, &enter, [&enter] { enter.post(); });
    if (resets)
        ResetAndClose(peer.socket);
    else
        peer.socket.disconnectFromHost();

    QTRY_VERIFY(!watcher->boxes.isEmpty());
    // Makes sure that the box came with the Enter and not from the link ending by itself.
    QVERIFY(pressed);
    QCOMPARE(watcher->boxes.size(), 1);
    const ModalWatcher::Box box = watcher->boxes.first();
    QCOMPARE(box.title, QStringLiteral("Tavlinor"));
    QCOMPARE(box.icon, QMessageBox::Critical);
    QVERIFY2(box.text.startsWith(QStringLiteral("Windows socket error: ")), qPrintable(box.text));
    // On Linux 107 is ENOTCONN, the answer to a send on a socket that is no longer connected.
    QVERIFY2(box.text.endsWith(QStringLiteral(" (107), on API 'send'")), qPrintable(box.text));
    QCOMPARE(ChatLines(*form), QStringList());
    QCOMPARE(Entry(*form)->text(), QStringLiteral("hi"));

    // Once the end is handled, there is nothing to send on and the line shows.
    QTRY_COMPARE(form->link()->acceptedCount(), 0);
    QCOMPARE(ChatLines(*form), QStringList());
    QTest::keyClick(Entry(*form), Qt::Key_Return);
    QCOMPARE(ChatLines(*form), QStringList{"Ivan: hi"});
    QCOMPARE(Entry(*form)->text(), QString());
    // Still the one box from the first Enter: the second press had no connection to fail on.
    QCOMPARE(watcher->boxes.size(), 1);
}

// The link ends on its own while the player types: the chat tells of it, no box opens to take
// the keys, and the line typed meanwhile goes on into the entry and then into the chat.
void TestChat::lineTypedWhileTheLinkFails() {
    const auto form = ShownWindow();
    NameField(*form)->setText(QStringLiteral("Ivan"));
    RawPeer peer;
    QVERIFY(peer.connectTo(*form));
    Entry(*form)->setFocus();
    Type(Entry(*form), QStringLiteral("are you"));
    ResetAndClose(peer.socket);
    // The status is back to listening once the end has been handled, so everything typed after
    // this line falls into the time without a link.
    QTRY_COMPARE(form->StatusText(), QStringLiteral("Listening..."));
    Type(Entry(*form), QStringLiteral(" there?"));
    QTest::keyClick(Entry(*form), Qt::Key_Return);
    // 104 is ECONNRESET on Linux. The error stands first because it was shown while the line was
    // still being typed; Enter then finds no link and shows the line whole.
    QCOMPARE(ChatLines(*form),
             (QStringList{"Asynchronous socket error 104", "Ivan: are you there?"}));
    QCOMPARE(Entry(*form)->text(), QString());
    QCOMPARE(watcher->texts(), QStringList());
}

// The name field is milder than the entry: only a brace that would come first, blanks aside, is
// refused, and what is already typed stays.
void TestChat::nameFieldRefusesALeadingBrace_data() {
    QTest::addColumn<Keys>("keys");
    QTest::addColumn<QString>("name");

    const auto type = [](const QString& text) {
        return Keys([text](QLineEdit* e) { Type(e, text); });
    };
    // Only the opening brace is lost. Once 3 stands in front, the rest is accepted, the closing
    // brace included.
    QTest::newRow("brace first") << type("{3,4}") << "3,4}";
    QTest::newRow("blanks, then a brace") << type("  {a") << "  a";
    QTest::newRow("brace inside") << type("x{3,4}") << "x{3,4}";
    // Pasted text is one change and is refused whole, which leaves the field empty; typing comes
    // one character at a time and loses only the brace.
    QTest::newRow("pasted with a brace first")
        << Keys([](QLineEdit* e) { e->insert(QStringLiteral(" {3,4}")); }) << "";
    // Deleting x would bring the brace to the front, so the deletion is refused and "x{y" stays.
    QTest::newRow("letter before a brace taken away") << Keys([](QLineEdit* e) {
        Type(e, QStringLiteral("x{y"));
        QTest::keyClick(e, Qt::Key_Home);
        QTest::keyClick(e, Qt::Key_Delete);
    }) << "x{y";
}

void TestChat::nameFieldRefusesALeadingBrace() {
    QFETCH(Keys, keys);
    QFETCH(QString, name);

    const auto form = ShownWindow();
    NameField(*form)->setFocus();
    keys(NameField(*form));
    QCOMPARE(NameField(*form)->text(), name);
}

void TestChat::focusDoesNotSelect() {
    const auto form = ShownWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    QLineEdit* const entry = Entry(*form);
    // The text has to be there for the test to mean anything: a QLineEdit normally selects all it
    // holds when the focus comes by Tab, and the next letter would then replace the half-typed
    // line.
    entry->setText(QStringLiteral("half-typed line"));

    // The board comes before the entry in the focus order.
    auto* const before = Control(*form, "Image1");
    before->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(before->hasFocus());
    QTest::keyClick(before, Qt::Key_Tab);
    QTRY_VERIFY(entry->hasFocus());
    QVERIFY(!entry->hasSelectedText());

    // Back in from the chat area behind it.
    QWidget* const after = Control(*form, "memo1");
    after->setFocus();
    QTRY_VERIFY(after->hasFocus());
    // Backtab is the key Qt reports for Shift+Tab.
    QTest::keyClick(after, Qt::Key_Backtab, Qt::ShiftModifier);
    QTRY_VERIFY(entry->hasFocus());
    QVERIFY(!entry->hasSelectedText());
    QCOMPARE(entry->text(), QStringLiteral("half-typed line"));
}

// The wire column holds the phrase in Windows-1251, one byte for each character, so the 8
// characters of Button11 are 8 bytes.
void TestChat::quickPhrases_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("phrase");
    QTest::addColumn<QByteArray>("wire");

    QTest::newRow("Button7") << "Button7"
                             << ":)" << QByteArray(":)");
    QTest::newRow("Button9") << "Button9"
                             << ":(" << QByteArray(":(");
    QTest::newRow("Button10") << "Button10"
                              << "8D" << QByteArray("8D");
    QTest::newRow("Button11") << "Button11" << QStringLiteral("Вилка!!!")
                              << QByteArray::fromHex("c2e8ebeae0212121");
    QTest::newRow("Button12") << "Button12" << QStringLiteral("Красиво...")
                              << QByteArray::fromHex("caf0e0f1e8e2ee2e2e2e");
    QTest::newRow("Button13") << "Button13" << QStringLiteral("Ошибся")
                              << QByteArray::fromHex("cef8e8e1f1ff");
    QTest::newRow("Button14") << "Button14" << QStringLiteral("Батва...")
                              << QByteArray::fromHex("c1e0f2e2e02e2e2e");
    QTest::newRow("Button15") << "Button15"
                              << "Rulezz" << QByteArray("Rulezz");
}

void TestChat::quickPhrases() {
    QFETCH(QString, button);
    QFETCH(QString, phrase);
    QFETCH(QByteArray, wire);

    const auto form = ShownWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    RawPeer peer;
    QVERIFY(peer.connectTo(*form));
    auto* const quick = form->findChild<QPushButton*>(button);
    QVERIFY(quick);
    // Something is in the entry beforehand, to show that a phrase is added at the end and does not
    // replace it.
    Type(Entry(*form), QStringLiteral("ok"));
    // click() does not move the focus by itself, so finding it in the entry afterwards shows that
    // the button's handler put it there.
    quick->setFocus();
    QTRY_VERIFY(quick->hasFocus());

    quick->click();
    QCOMPARE(Entry(*form)->text(), QStringLiteral("ok") + phrase);
    QTRY_VERIFY(Entry(*form)->hasFocus());
    quick->click();
    QCOMPARE(Entry(*form)->text(), QStringLiteral("ok") + phrase + phrase);
    // A phrase with a brace would be lost at the next key press, since the entry is emptied then.
    QVERIFY(!phrase.contains(QLatin1Char('{')));

    QCOMPARE(ChatLines(*form), QStringList());
    // Nothing has gone out yet. The call also takes its marker off the stream, so the later one
    // returns the line alone.
    QCOMPARE(SentSoFar(*form, peer), QByteArray());

    // It goes out with the next Enter, as typed text would.
    NameField(*form)->setText(QStringLiteral("Ivan"));
    QTest::keyClick(Entry(*form), Qt::Key_Return);
    const QString line = QStringLiteral("Ivan: ok") + phrase + phrase;
    QCOMPARE(ChatLines(*form), QStringList{line});
    QCOMPARE(SentSoFar(*form, peer), "Ivan: ok" + wire + wire);
}

void TestChat::clearEmptiesThisCopyOnly() {
    LinkedWindows windows(*watcher);
    QVERIFY(windows.linked());
    Say(*windows.connecting, QStringLiteral("one"));
    // Each line is waited for on the other copy before the next is said; otherwise the two copies
    // could show them in different orders.
    QTRY_COMPARE(ChatLines(*windows.accepting), QStringList{"one"});
    Say(*windows.accepting, QStringLiteral("two"));
    QTRY_COMPARE(ChatLines(*windows.accepting), (QStringList{"one", "two"}));
    QTRY_COMPARE(ChatLines(*windows.connecting), (QStringList{"one", "two"}));

    Control<QPushButton>(*windows.connecting, "Button5")->click();
    // Needs no wait, because the button's handler has run by the time click() returns.
    QCOMPARE(ChatLines(*windows.connecting), QStringList());

    // The next line shows on both, the other copy keeping what it had.
    Say(*windows.accepting, QStringLiteral("three"));
    QTRY_COMPARE(ChatLines(*windows.connecting), QStringList{"three"});
    QCOMPARE(ChatLines(*windows.accepting), (QStringList{"one", "two", "three"}));
    QCOMPARE(watcher->texts(), QStringList());
}

void TestChat::russianBetweenLinkedWindows() {
    LinkedWindows windows(*watcher);
    QVERIFY(windows.linked());
    NameField(*windows.connecting)->setText(QStringLiteral("Ваня"));
    NameField(*windows.accepting)->setText(QStringLiteral("Петя"));

    // Ё, №, € and the dash and quotes used below lie apart from the main run of Russian letters in
    // Windows-1251, so a conversion that only shifts the alphabet would spoil them.
    const QString there = QStringLiteral("Привет! Ёлка №5 за 3€, съешь же ещё этих булок");
    Say(*windows.connecting, there);
    const QString thereLine = QStringLiteral("Ваня: ") + there;
    QCOMPARE(ChatLines(*windows.connecting), QStringList{thereLine});
    QTRY_COMPARE(ChatLines(*windows.accepting), QStringList{thereLine});

    const QString back = QStringLiteral("ЭЮЯ эюя — «ок»");
    Say(*windows.accepting, back);
    const QString backLine = QStringLiteral("Петя: ") + back;
    QTRY_COMPARE(ChatLines(*windows.connecting), (QStringList{thereLine, backLine}));
    QCOMPARE(ChatLines(*windows.accepting), (QStringList{thereLine, backLine}));
    QCOMPARE(watcher->texts(), QStringList());
}

void TestChat::russianBytesOnTheWire() {
    const auto form = ShownWindow();
    RawPeer peer;
    QVERIFY(peer.connectTo(*form));
    NameField(*form)->setText(QStringLiteral("Ваня"));
    Say(*form, QStringLiteral("Привет ✓ Ёё № €"));
    // The check mark has no place in Windows-1251 and goes out as 3f, a question mark. The
    // characters after it have codes of their own: Ё is a8, ё is b8, № is b9 and € is 88.
    QCOMPARE(SentSoFar(*form, peer),
             QByteArray::fromHex("c2e0edff3a20cff0e8e2e5f2203f20a8b820b92088"));
    // Shown as the peer reads it.
    QCOMPARE(ChatLines(*form), QStringList{QStringLiteral("Ваня: Привет ? Ёё № €")});
}

void TestChat::russianBytesFromPeer_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");

    QTest::newRow("russian") << QByteArray::fromHex("cff0e8e2e5f2") << QStringLiteral("Привет");
    // The name is no separate field on the wire: it arrives as the beginning of the line and is
    // shown as it came.
    QTest::newRow("with a name") << QByteArray::fromHex("c2e0edff3a20e4e0") << "Ваня: да";
    QTest::newRow("yo, numero, euro")
        << QByteArray::fromHex("a8ebea3a20b9352c20318820e8ebe820b8") << "Ёлк: №5, 1€ или ё";
    // The capitals run from c0 to df and the small letters from e0 to ff, so these four bytes are
    // the ends of both runs.
    QTest::newRow("whole alphabet ends") << QByteArray::fromHex("c0dfe0ff") << "АЯая";
    QTest::newRow("ascii") << QByteArray("Hi there") << "Hi there";
}

void TestChat::russianBytesFromPeer() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);

    const auto form = ShownWindow();
    RawPeer peer;
    QVERIFY(peer.connectTo(*form));
    peer.send(bytes);
    QTRY_COMPARE(ChatLines(*form), QStringList{shown});
}

void TestChat::saveChatBytes() {
    const auto form = ShownWindow();
    RawPeer peer;
    QVERIFY(peer.connectTo(*form));
    NameField(*form)->setText(QStringLiteral("Ваня"));
    Say(*form, QStringLiteral("Привет"));
    QVERIFY(PeerSays(*form, peer, QByteArray::fromHex("c7e4f0e0e2f1f2e2f3e920b9312088")));
    // With neither a name nor text, the Enter below adds an empty line, which must still reach the
    // file as a line of its own.
    NameField(*form)->clear();
    QTest::keyClick(Entry(*form), Qt::Key_Return);
    Say(*form, QStringLiteral("ok ✓"));
    QCOMPARE(ChatLines(*form).size(), 4);

    const QString path = dir.filePath(QStringLiteral("chat"));
    SaveChat(*form, *watcher, path);
    QCOMPARE(watcher->texts(), QStringList());
    // The name as chosen: no extension added.
    QVERIFY(!QFile::exists(path + ".txt"));
    // Each line ends with 0d0a, the last one too. The empty line is the second of two 0d0a in a
    // row, and the check mark is saved as 3f, just as it is sent.
    QCOMPARE(Contents(path), QByteArray::fromHex("c2e0edff3a20cff0e8e2e5f2"
                                                 "0d0a"
                                                 "c7e4f0e0e2f1f2e2f3e920b9312088"
                                                 "0d0a"
                                                 "0d0a"
                                                 "6f6b203f"
                                                 "0d0a"));
    // Saving leaves the chat as it was.
    QCOMPARE(ChatLines(*form).size(), 4);
}

void TestChat::saveEmptyAndCleared() {
    const auto form = ShownWindow();
    const QString path = dir.filePath(QStringLiteral("empty.txt"));
    SaveChat(*form, *watcher, path);
    QVERIFY(QFile::exists(path));
    // An empty chat gives a file of no bytes, not one with a single line break.
    QCOMPARE(Contents(path), QByteArray());

    Say(*form, QStringLiteral("something"));
    SaveChat(*form, *watcher, path);
    QCOMPARE(Contents(path), QByteArray("something\r\n"));

    Control<QPushButton>(*form, "Button5")->click();
    // The same path again: the file held the 11 bytes of "something" with its line end and must
    // now be cut to none, so an empty chat may not skip the writing.
    SaveChat(*form, *watcher, path);
    QVERIFY(QFile::exists(path));
    QCOMPARE(Contents(path), QByteArray());
    QCOMPARE(watcher->texts(), QStringList());
}

// Chat text with no brace in it, sent in one go: shown in pieces small enough to lay out at once,
// and not one byte lost or moved.
void TestChat::endlessLineComesInPieces() {
    const auto form = ShownWindow();
    RawPeer peer;
    QVERIFY(peer.connectTo(*form));
    QByteArray text;
    // The numbers make each word different, so a piece lost or out of place would show in the
    // comparison. The loop stops at the first size of 204800 bytes or more.
    for (int i = 0; text.size() < 200 * 1024; ++i)
        text += "word" + QByteArray::number(i) + ' ';
    peer.send(text);
    // Waits for the total length, since the number of pieces is not fixed. They are joined with
    // nothing between them because cutting drops no character.
    QTRY_COMPARE(ChatLines(*form).join(QString()).size(), text.size());
    const QStringList lines = ChatLines(*form);
    QCOMPARE(lines.join(QString()).toLatin1(), text);
    // For 204800 bytes this asks for at least 50 lines.
    QVERIFY(lines.size() >= text.size() / 4096);
    for (const QString& line : lines)
        QVERIFY2(line.size() <= 4096, qPrintable(QString::number(line.size())));
}

// What a screen reader reads of the chat area: its lines, the selection and the line with the
// caret.
void TestChat::screenReaderReadsTheChat() {
    const auto form = ShownWindow();
    RawPeer peer;
    QVERIFY(peer.connectTo(*form));
    const QString wrapped = QStringLiteral("Гость: a line long enough to go on in the next rows "
                                           "of the chat area, ")
                                .repeated(3);
    const QStringList lines{QStringLiteral("Петя: привет"), QStringLiteral("Гость: как дела?"),
                            wrapped};
    // The name is left alone and no prefix appears; the names seen in these lines are part of the
    // text given here.
    Say(*form, lines[0]);
    // These bytes are lines[1] in Windows-1251, so the second line comes from the peer while the
    // other two are said here.
    QVERIFY(PeerSays(*form, peer, QByteArray::fromHex("c3eef1f2fc3a20eae0ea20e4e5ebe03f")));
    Say(*form, lines[2]);
    auto* const area = Control<LineList>(*form, "memo1");
    QCOMPARE(area->lines(), lines);
    // Three lines on more than three rows: the third does wrap, and the checks by line below are
    // not trivially true.
    QTRY_VERIFY(area->rowCount() > 3);

    QAccessibleInterface* const reader = QAccessible::queryAccessibleInterface(area);
    QVERIFY(reader);
    QCOMPARE(reader->role(), QAccessible::EditableText);
    QVERIFY(reader->state().readOnly);
    QVERIFY(reader->state().multiLine);
    QAccessibleTextInterface* const text = reader->textInterface();
    QVERIFY(text);
    // To a screen reader the chat is one text, with a single '\n' between lines that counts as one
    // character in every offset.
    const QString all = lines.join(u'\n');
    QCOMPARE(text->characterCount(), all.size());
    QCOMPARE(text->text(0, text->characterCount()), all);
    QCOMPARE(reader->text(QAccessible::Value), all);
    // Line by line, each whole however it wraps on screen, from any offset inside it.
    int start = 0;
    int end = 0;
    int from = 0;
    for (const QString& line : lines) {
        // The start and the middle of a line must both give the whole line and the same bounds.
        for (const int offset : {from, from + int(line.size()) / 2}) {
            QCOMPARE(text->textAtOffset(offset, QAccessible::LineBoundary, &start, &end), line);
            QCOMPARE(QList<int>({start, end}), QList<int>({from, from + int(line.size())}));
        }
        // One more for the line break: the first line has 12 characters, so the second begins at
        // 13.
        from += int(line.size()) + 1;
    }
    QCOMPARE(text->textAfterOffset(2, QAccessible::LineBoundary, &start, &end), lines[1]);
    // After the loop from is one past the length of the whole text, so from - 2 is its last
    // character, and the line before that one is the second.
    QCOMPARE(text->textBeforeOffset(from - 2, QAccessible::LineBoundary, &start, &end), lines[1]);
    // Nothing comes before the first line, and the answer is an empty string.
    QCOMPARE(text->textBeforeOffset(2, QAccessible::LineBoundary, &start, &end), QString());
    QCOMPARE(text->selectionCount(), 0);

    // A triple click on the second line selects it with its line break; the caret goes with it.
    const QFontMetrics metrics(area->font());
    // One and a half line spacings down is the middle of the second row. That row is the second
    // line as long as the first does not wrap.
    const QPoint second(10, 4 + metrics.lineSpacing() * 3 / 2);
    // QTest has no triple click; a double click with another click right after it on the same spot
    // makes one.
    QTest::mouseDClick(area->viewport(), Qt::LeftButton, {}, second);
    QTest::mouseClick(area->viewport(), Qt::LeftButton, {}, second);
    const int secondStart = int(lines[0].size()) + 1;
    // With lines of 12 and 16 characters, secondStart is 13 and thirdStart is 13 + 16 + 1 = 30.
    // The selection's end is exclusive, so 30 takes in the line break at 29.
    const int thirdStart = secondStart + int(lines[1].size()) + 1;
    QCOMPARE(text->selectionCount(), 1);
    text->selection(0, &start, &end);
    QCOMPARE(QList<int>({start, end}), QList<int>({secondStart, thirdStart}));
    QCOMPARE(text->text(start, end), lines[1] + u'\n');
    QCOMPARE(text->cursorPosition(), thirdStart);

    // A click puts the caret on the first line, Shift+Down takes it and the selection on.
    QTest::mouseClick(area->viewport(), Qt::LeftButton, {}, QPoint(10, 4 + metrics.height() / 2));
    // A plain click drops the selection made before it, so the one counted after Shift+Down is
    // new.
    QCOMPARE(text->selectionCount(), 0);
    QCOMPARE(text->textAtOffset(text->cursorPosition(), QAccessible::LineBoundary, &start, &end),
             lines[0]);
    area->setFocus();
    QTest::keyClick(area, Qt::Key_Down, Qt::ShiftModifier);
    QCOMPARE(text->textAtOffset(text->cursorPosition(), QAccessible::LineBoundary, &start, &end),
             lines[1]);
    QCOMPARE(text->selectionCount(), 1);

    // A screen reader can choose what is selected, and the player copies that.
    text->setSelection(0, 2, secondStart + 5);
    QCOMPARE(area->selectedText(), lines[0].mid(2) + u'\n' + lines[1].left(5));

    // A line from the peer is read after what was there.
    QVERIFY(PeerSays(*form, peer, "bye"));
    // The offset one past the last character still belongs to the last line, which is where a
    // reader asks for what is new.
    QCOMPARE(text->textAtOffset(text->characterCount(), QAccessible::LineBoundary, &start, &end),
             QStringLiteral("bye"));
    QCOMPARE(end, text->characterCount());
}

void TestChat::saveLongWrappedLine() {
    const auto form = ShownWindow();
    RawPeer peer;
    QVERIFY(peer.connectTo(*form));
    QByteArray longLine;
    // Forty words with their numbers make 350 bytes, far below the 4096 at which
    // endlessLineComesInPieces sees text cut, so this stays a single line.
    for (int i = 0; i < 40; ++i)
        longLine += QByteArray::fromHex("f1ebeee2ee") + ' ' + QByteArray::number(i) + ' ';
    QVERIFY(PeerSays(*form, peer, longLine));

    // It does wrap on screen.
    auto* const area = Control<LineList>(*form, "memo1");
    // The rows are laid out some time after the line is added, so their number is waited for.
    QTRY_VERIFY(area->rowCount() > 1);
    QCOMPARE(ChatLines(*form).size(), 1);

    const QString path = dir.filePath(QStringLiteral("long.txt"));
    SaveChat(*form, *watcher, path);
    // Wrapping belongs to the screen alone: the only line break in the file is the one at the end.
    QCOMPARE(Contents(path), longLine + "\r\n");
}

void TestChat::saveTwiceReplaces() {
    const auto form = ShownWindow();
    for (const char* line : {"first", "second", "third"})
        Say(*form, QString::fromLatin1(line));
    const QString path = dir.filePath(QStringLiteral("twice.txt"));
    SaveChat(*form, *watcher, path);
    QCOMPARE(Contents(path), QByteArray("first\r\nsecond\r\nthird\r\n"));

    Control<QPushButton>(*form, "Button5")->click();
    Say(*form, QStringLiteral("Ёж"));
    SaveChat(*form, *watcher, path);
    // The file shrinks from 22 bytes to 4, so anything left over from the first save would show
    // here.
    QCOMPARE(Contents(path), QByteArray::fromHex("a8e60d0a"));
    QCOMPARE(watcher->texts(), QStringList());
    // The pattern also catches a temporary or backup file that begins with the chosen name.
    QCOMPARE(QDir(dir.path()).entryList({"twice*"}, QDir::Files), QStringList{"twice.txt"});
}

void TestChat::saveTakesLinesArrivingMeanwhile() {
    const auto form = ShownWindow();
    RawPeer peer;
    QVERIFY(peer.connectTo(*form));
    Say(*form, QStringLiteral("before"));
    const QString path = dir.filePath(QStringLiteral("meanwhile.txt"));

    // The dialog stays open until the peer's line has shown, then the file is chosen.
    int polls = 0;
    // A std::function, so that the lambda can name itself: it registers again for each further
    // look at the dialog until the peer's line is in the chat.
    std::function<void(QDialog*)> chooseOnceShown = [&](QDialog* d) {
        // The count ends the polling after 2000 looks. The file is then chosen anyway, and the
        // comparison at the end fails instead of the test hanging.
        if (ChatLines(*form).size() < 2 && ++polls < 2000) {
            watcher->onNextDialog(chooseOnceShown);
            return;
        }
        ModalWatcher::ChooseFile(d, path);
    };
    // The peer speaks only once the dialog is open, so its line cannot have been in the chat when
    // the button was pressed. Capturing by reference works because click() does not return before
    // the dialog has closed.
    watcher->onNextDialog([&](QDialog*) {
        peer.send(QByteArray::fromHex("eff0e8f8ebee"));
        watcher->onNextDialog(chooseOnceShown);
    });
    Control<QPushButton>(*form, "Button6")->click();
    // Both lines are in the file: the chat is read after the dialog closes, not when the button is
    // pressed.
    QCOMPARE(Contents(path), QByteArray::fromHex("6265666f72650d0a"
                                                 "eff0e8f8ebee0d0a"));
}

void TestChat::saveCancelled() {
    const auto form = ShownWindow();
    Say(*form, QStringLiteral("line"));
    const QString fresh = dir.filePath(QStringLiteral("never.txt"));
    watcher->onNextDialog([fresh](QDialog* d) {
        // A name is filled in before the dialog is rejected, so a save that ignored the rejection
        // would leave a file at this path.
        qobject_cast<QFileDialog*>(d)->selectFile(fresh);
        d->reject();
    });
    Control<QPushButton>(*form, "Button6")->click();
    // Without this the test would also pass if the button had opened no dialog at all.
    QCOMPARE(watcher->dialogsSeen, 1);
    QVERIFY(!QFile::exists(fresh));

    const QString old = dir.filePath(QStringLiteral("old.txt"));
    WriteFile(old, "old chat");
    watcher->onNextDialog([](QDialog* d) { d->reject(); });
    Control<QPushButton>(*form, "Button6")->click();
    QCOMPARE(Contents(old), QByteArray("old chat"));
    QCOMPARE(watcher->texts(), QStringList());
}

void TestChat::saveFailures() {
    const auto form = ShownWindow();
    Say(*form, QStringLiteral("kept"));

    // /proc takes no new files, not even from root, so the creation fails whoever runs the test.
    SaveChat(*form, *watcher, QStringLiteral("/proc/chat.txt"));
    QCOMPARE(watcher->texts(), QStringList{"Cannot create file /proc/chat.txt."});
    QCOMPARE(watcher->boxes.first().title, QStringLiteral("Tavlinor"));
    QCOMPARE(watcher->boxes.first().icon, QMessageBox::Critical);
    // A failed save takes nothing from the chat, so the player can try again elsewhere.
    QCOMPARE(ChatLines(*form), QStringList{"kept"});

    // Writing fails part of the way, within what is buffered and beyond it: the old file stays
    // as it was, and nothing is left beside it.
    RawPeer peer;
    QVERIFY(peer.connectTo(*form));
    const QString path = dir.filePath(QStringLiteral("kept.txt"));
    WriteFile(path, "old chat");
    // Both sizes are above the limit of 1000 bytes set below, so each round's save has to fail.
    for (const int size : {5000, 100000}) {
        // Emptied first, so that the length waited for counts this round's text alone.
        Control<QPushButton>(*form, "Button5")->click();
        peer.send(QByteArray(size, 'x'));
        // Joined because the text may be shown in several pieces: even 5000 characters are more
        // than one line holds.
        QTRY_COMPARE(ChatLines(*form).join(QString()).size(), size);
        // Drops the boxes of earlier saves, which would otherwise still be among the texts
        // compared below.
        watcher->boxes.clear();
        {
            // Held in a block of its own, so the limit covers the save and nothing after it.
            const FileSizeLimit limit(1000);
            SaveChat(*form, *watcher, path);
        }
        QCOMPARE(watcher->texts(), QStringList{"Failed to Save Stream."});
        QCOMPARE(watcher->boxes.first().icon, QMessageBox::Critical);
        QCOMPARE(Contents(path), QByteArray("old chat"));
        // Any partly written file whose name begins like the chosen one would appear in this list.
        QCOMPARE(QDir(dir.path()).entryList({"kept*"}, QDir::Files), QStringList{"kept.txt"});
    }
}

QTEST_MAIN(TestChat)
#include "tst_chat.moc"
