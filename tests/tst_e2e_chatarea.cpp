// SPDX-License-Identifier: MIT
// The real program's chat area under a player's hands on an X display of its own: lines from a
// peer on another "computer" are selected with the mouse as in a text box, copied to the X
// clipboard with Ctrl+C and read back from there, and the text grows with Ctrl and the wheel.
#include <QImage>
#include <QStandardPaths>
#include <QTest>

#include <memory>

#include "e2e/programwithpeer.h"
#include "e2e/skiporfail.h"
#include "e2e/textbands.h"
#include "e2e/waiting.h"
#include "support/command.h"

namespace {

// A desktop session's limits of open files.
constexpr rlim_t SoftOpenFiles = 1024;
constexpr rlim_t HardOpenFiles = 4096;

const QStringList PeerLines{QStringLiteral("Guest: first line"),
                            QStringLiteral("Guest: the second line"),
                            QStringLiteral("Guest: and a third")};

} // namespace

class TestE2eChatArea : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void tripleClickCopiesOneLine();
    void shiftClickCopiesSeveralLines();
    void ctrlWheelEnlargesTheText();

private:
    // What the X clipboard holds, read as another program would; empty when it holds nothing.
    QString clipboard() const;
    // Waits until the clipboard holds `expected`; empty once it does.
    QString clipboardHolds(const QString& expected) const;
    // The screen point on line `line` (0 the first shown) of the chat area, `x` pixels in.
    QPoint onLine(int line, int x) const;

    ProgramWithPeer computers_;
    ProgramCopy* program_ = nullptr;
    std::unique_ptr<RawConnection> peer_;
    // Where the lines lay on screen once the peer had sent them.
    QList<std::pair<int, int>> bands_;
};

void TestE2eChatArea::initTestCase() {
    if (QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty())
        return SkipOrFailForWantOf(QStringLiteral("xclip is not installed (xclip)"));
    const OwnComputers started = computers_.startConnected(SoftOpenFiles, HardOpenFiles, peer_);
    if (!started.skip.isEmpty())
        return SkipOrFailForWantOf(started.skip);
    QVERIFY2(started.failure.isEmpty(), qPrintable(started.failure));
    program_ = computers_.program.get();
    // Each line in a read of its own: each shows before the next is sent.
    for (qsizetype i = 0; i < PeerLines.size(); ++i) {
        QVERIFY(peer_->send(PeerLines[i].toLatin1()));
        const QString shown = WaitUntilFine([&] {
            bands_ = TextBands(program_->shot(QStringLiteral("memo1")));
            return bands_.size() == i + 1 ? QString()
                                          : QStringLiteral("%1 lines show in the chat area, not %2")
                                                .arg(bands_.size())
                                                .arg(i + 1);
        });
        QVERIFY2(shown.isEmpty(), qPrintable(shown));
    }
}

void TestE2eChatArea::cleanupTestCase() {
    peer_.reset();
    computers_.stop();
}

void TestE2eChatArea::cleanup() {
    if (computers_.screen)
        computers_.screen->saveIfFailed();
}

QString TestE2eChatArea::clipboard() const {
    const CommandResult read = RunCommand(
        QStringLiteral("xclip"),
        {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-o")}, 20000,
        computers_.screen->environment());
    return read.ok() ? QString::fromUtf8(read.output) : QString();
}

QString TestE2eChatArea::clipboardHolds(const QString& expected) const {
    return WaitUntilFine([&] {
        const QString held = clipboard();
        return held == expected
                   ? QString()
                   : QStringLiteral("the clipboard holds \"%1\", not \"%2\"").arg(held, expected);
    });
}

QPoint TestE2eChatArea::onLine(int line, int x) const {
    const QRect area = program_->place(QStringLiteral("memo1"));
    const auto& [top, bottom] = bands_.at(line);
    return area.topLeft() + QPoint(x, (top + bottom) / 2);
}

void TestE2eChatArea::tripleClickCopiesOneLine() {
    const VirtualDisplay& screen = *computers_.screen;
    const QPoint middle = onLine(1, 40);
    // Three clicks in a row make a triple click only within the double-click time: a busy
    // machine may stretch them, and then the player clicks again.
    QString copied = QStringLiteral("not tried");
    for (int attempt = 0; attempt < 5 && !copied.isEmpty(); ++attempt) {
        QVERIFY(screen.click(onLine(0, 40)).isEmpty());
        QVERIFY(screen.moveTo(middle).isEmpty());
        QVERIFY(
            screen
                .xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("3"),
                          QStringLiteral("--delay"), QStringLiteral("60"), QStringLiteral("1")})
                .isEmpty());
        QVERIFY(screen.key(QStringLiteral("ctrl+c")).isEmpty());
        // The line and the break after it, as a text box copies a line.
        copied = clipboardHolds(PeerLines[1] + QLatin1Char('\n'));
    }
    QVERIFY2(copied.isEmpty(), qPrintable(copied));
}

void TestE2eChatArea::shiftClickCopiesSeveralLines() {
    const VirtualDisplay& screen = *computers_.screen;
    // From the start of the first line to past the end of the third.
    QVERIFY(screen.click(onLine(0, 2)).isEmpty());
    QVERIFY(screen.moveTo(onLine(2, 400)).isEmpty());
    QVERIFY(
        screen
            .xdotool({QStringLiteral("keydown"), QStringLiteral("shift"), QStringLiteral("click"),
                      QStringLiteral("1"), QStringLiteral("keyup"), QStringLiteral("shift")})
            .isEmpty());
    QVERIFY(screen.key(QStringLiteral("ctrl+c")).isEmpty());
    const QString copied = clipboardHolds(PeerLines.join(QLatin1Char('\n')));
    QVERIFY2(copied.isEmpty(), qPrintable(copied));
    // A second Shift+click moves the same selection's end back into the second line.
    QVERIFY(screen.moveTo(onLine(1, 400)).isEmpty());
    QVERIFY(
        screen
            .xdotool({QStringLiteral("keydown"), QStringLiteral("shift"), QStringLiteral("click"),
                      QStringLiteral("1"), QStringLiteral("keyup"), QStringLiteral("shift")})
            .isEmpty());
    QVERIFY(screen.key(QStringLiteral("ctrl+c")).isEmpty());
    const QString shorter = clipboardHolds(PeerLines.mid(0, 2).join(QLatin1Char('\n')));
    QVERIFY2(shorter.isEmpty(), qPrintable(shorter));
}

void TestE2eChatArea::ctrlWheelEnlargesTheText() {
    const VirtualDisplay& screen = *computers_.screen;
    const auto firstLine = [&] {
        const QList<std::pair<int, int>> bands = TextBands(program_->shot(QStringLiteral("memo1")));
        return bands.isEmpty() ? 0 : bands.first().second - bands.first().first + 1;
    };
    // Nothing selected, and the caret at the end of the last line: the first shows as it is.
    QVERIFY(screen.click(onLine(2, 400)).isEmpty());
    int before = 0;
    const QString plain = WaitUntilFine([&] {
        before = firstLine();
        return before > 0 ? QString() : QStringLiteral("the first line does not show");
    });
    QVERIFY2(plain.isEmpty(), qPrintable(plain));
    // Three notches up with Ctrl held.
    QVERIFY(screen.moveTo(onLine(1, 40)).isEmpty());
    QVERIFY(screen.ctrlWheelUp(3).isEmpty());
    int after = 0;
    const QString larger = WaitUntilFine([&] {
        after = firstLine();
        return after > before + 1
                   ? QString()
                   : QStringLiteral("the first line is %1 pixels high, as before").arg(after);
    });
    QVERIFY2(larger.isEmpty(), qPrintable(larger));
    // And back with Ctrl+minus, three times.
    for (int i = 0; i < 3; ++i)
        QVERIFY(screen.key(QStringLiteral("ctrl+minus")).isEmpty());
    const QString back = WaitUntilFine([&] {
        return firstLine() == before ? QString()
                                     : QStringLiteral("the first line is %1 pixels high, not %2")
                                           .arg(firstLine())
                                           .arg(before);
    });
    QVERIFY2(back.isEmpty(), qPrintable(back));
}

QTEST_GUILESS_MAIN(TestE2eChatArea)
#include "tst_e2e_chatarea.moc"
