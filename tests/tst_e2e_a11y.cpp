// SPDX-License-Identifier: MIT
// The real program as a screen reader's user meets it: on an X display of its own, with Qt's
// accessibility on and the accessibility bus of a desktop (Debian's at-spi-bus-launcher on a
// session bus of the test's own), read with pyatspi as a screen reader reads it, and played with
// the keyboard alone against a peer that is a plain socket on another "computer".
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include <memory>

#include "e2e/accessibilitybus.h"
#include "e2e/programwithpeer.h"
#include "e2e/skiporfail.h"
#include "e2e/waiting.h"

namespace {

// A desktop session's limits of open files.
constexpr rlim_t SoftOpenFiles = 1024;
constexpr rlim_t HardOpenFiles = 4096;

bool Has(const QJsonObject& accessible, const char* state) {
    return accessible.value(QStringLiteral("states"))
        .toArray()
        .contains(QJsonValue(QString::fromLatin1(state)));
}

} // namespace

class TestE2eA11y : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void textControlsAreNamed();
    void boardPlayedByKeyboardAndRead();
    void gameWonByKeyboardAlone();

private:
    QJsonArray controls(QString& problem) const;
    // The control a screen reader finds focused, as the probe describes it; empty when none.
    QJsonObject focused() const;
    QJsonObject table() const;
    QJsonObject cell(int x, int y) const;
    // Waits until the cell's name reads `name`; empty once it does.
    QString cellNamed(int x, int y, const QString& name) const;
    // Waits until the cell is the one focused; empty once it is.
    QString cellFocused(int x, int y) const;
    // Presses the keys in turn, as xdotool names them; empty on success.
    QString keys(const QStringList& names) const;
    // The peer must get exactly `move` next.
    QString peerGets(const QByteArray& move) const;

    ProgramWithPeer computers_;
    std::unique_ptr<AccessibilityBus> bus_;
    ProgramCopy* program_ = nullptr;
    std::unique_ptr<RawConnection> peer_;
};

void TestE2eA11y::initTestCase() {
    if (const QString missing = AccessibilityBus::Missing(); !missing.isEmpty())
        return SkipOrFailForWantOf(missing);
    computers_.beforeProgram = [this] {
        bus_ = std::make_unique<AccessibilityBus>(*computers_.programNet);
        if (const QString problem = bus_->start(computers_.screen->name()); !problem.isEmpty())
            return problem;
        computers_.program->setEnvironment(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                                           bus_->busAddress());
        computers_.program->setEnvironment(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"),
                                           QStringLiteral("1"));
        return QString();
    };
    const OwnComputers started = computers_.startConnected(SoftOpenFiles, HardOpenFiles, peer_);
    if (!started.skip.isEmpty())
        return SkipOrFailForWantOf(started.skip);
    QVERIFY2(started.failure.isEmpty(), qPrintable(started.failure));
    program_ = computers_.program.get();
    // The peer's copy starts the game, as the program's own "Новая игра" would.
    QVERIFY(peer_->send("{new}"));
    const QString problem = WaitUntilFine([&] {
        QString asked;
        controls(asked);
        return asked;
    });
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

void TestE2eA11y::cleanupTestCase() {
    peer_.reset();
    bus_.reset();
    computers_.stop();
}

void TestE2eA11y::cleanup() {
    if (computers_.screen)
        computers_.screen->saveIfFailed();
}

QJsonArray TestE2eA11y::controls(QString& problem) const {
    return bus_->probe({QStringLiteral("controls")}, computers_.screen->name(), problem).array();
}

QJsonObject TestE2eA11y::focused() const {
    QString problem;
    for (const QJsonValue control : controls(problem))
        if (Has(control.toObject(), "focused"))
            return control.toObject();
    return {};
}

QJsonObject TestE2eA11y::table() const {
    QString problem;
    for (const QJsonValue control : controls(problem))
        if (control.toObject().value(QStringLiteral("role")) == QStringLiteral("table"))
            return control.toObject();
    return {};
}

QJsonObject TestE2eA11y::cell(int x, int y) const {
    QString problem;
    return bus_
        ->probe({QStringLiteral("cell"), QString::number(x), QString::number(y)},
                computers_.screen->name(), problem)
        .object();
}

QString TestE2eA11y::cellNamed(int x, int y, const QString& name) const {
    return WaitUntilFine([&] {
        const QString now = cell(x, y).value(QStringLiteral("name")).toString();
        return now == name ? QString()
                           : QStringLiteral("cell %1/%2 reads \"%3\", not \"%4\"")
                                 .arg(x)
                                 .arg(y)
                                 .arg(now, name);
    });
}

QString TestE2eA11y::cellFocused(int x, int y) const {
    return WaitUntilFine([&] {
        return Has(cell(x, y), "focused")
                   ? QString()
                   : QStringLiteral("cell %1/%2 does not have the focus").arg(x).arg(y);
    });
}

QString TestE2eA11y::keys(const QStringList& names) const {
    for (const QString& name : names)
        if (const QString pressed = computers_.screen->key(name); !pressed.isEmpty())
            return pressed;
    return {};
}

QString TestE2eA11y::peerGets(const QByteArray& move) const {
    const QByteArray got = peer_->receive(move.size());
    return got == move ? QString()
                       : QStringLiteral("the peer got \"%1\", not \"%2\"")
                             .arg(QString::fromLatin1(got), QString::fromLatin1(move));
}

void TestE2eA11y::textControlsAreNamed() {
    QString problem;
    const QJsonArray all = controls(problem);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QStringList textNames;
    QStringList saveDescriptions;
    QStringList labelled;
    for (const QJsonValue value : all) {
        const QJsonObject control = value.toObject();
        const QString role = control.value(QStringLiteral("role")).toString();
        for (const QJsonValue label : control.value(QStringLiteral("labelledBy")).toArray())
            labelled << role + QStringLiteral(" by ") + label.toString();
        if (role == QStringLiteral("text") || role == QStringLiteral("entry"))
            textNames << control.value(QStringLiteral("name")).toString();
        if (role == QStringLiteral("push button") &&
            control.value(QStringLiteral("name")) == QStringLiteral("Сохранить"))
            saveDescriptions << control.value(QStringLiteral("description")).toString();
    }
    // The move list, the name field, the chat area, the chat entry: each by its own name.
    QStringList expected{QStringLiteral("Ход партии:"), QStringLiteral("Ваше имя:"),
                         QStringLiteral("Чат"), QStringLiteral("Сообщение в чат")};
    textNames.sort();
    expected.sort();
    QCOMPARE(textNames, expected);
    // The move counter is a label too, tied to the one that says what it counts; the move list
    // and the name field to theirs.
    labelled.sort();
    QCOMPARE(labelled,
             (QStringList{QStringLiteral("label by Ходов:"), QStringLiteral("text by Ваше имя:"),
                          QStringLiteral("text by Ход партии:")}));
    QCOMPARE(saveDescriptions.size(), 2);
    QVERIFY2(!saveDescriptions[0].isEmpty() && !saveDescriptions[1].isEmpty() &&
                 saveDescriptions[0] != saveDescriptions[1],
             qPrintable(saveDescriptions.join(QStringLiteral(" | "))));
}

void TestE2eA11y::boardPlayedByKeyboardAndRead() {
    const QJsonObject board = table();
    QCOMPARE(board.value(QStringLiteral("rows")).toInt(), 25);
    QCOMPARE(board.value(QStringLiteral("columns")).toInt(), 25);
    QCOMPARE(board.value(QStringLiteral("name")).toString(), QStringLiteral("Доска"));
    QCOMPARE(board.value(QStringLiteral("description")).toString(),
             QStringLiteral("Ваш ход: крестики"));
    QVERIFY(Has(board, "sensitive"));

    QString problem;
    const std::unique_ptr<QProcess> watcher = bus_->watch(computers_.screen->name(), problem);
    QVERIFY2(watcher, qPrintable(problem));
    QByteArray told;
    // Waits until the screen reader has been told `news`; empty once it has.
    const auto tells = [&](const QString& news) {
        return WaitUntilFine([&] {
            told += watcher->readAllStandardOutput();
            return told.contains(news.toUtf8())
                       ? QString()
                       : QStringLiteral("not told %1, only: %2").arg(news, QString::fromUtf8(told));
        });
    };

    // A click on the status bar gives the window the keyboard; then Tab, as far as "Повтор
    // хода", and once more.
    QCOMPARE(program_->click(QStringLiteral("StatusBar1")), QString());
    QString reached = WaitUntilFine([&] {
        return focused().value(QStringLiteral("name")) == QStringLiteral("Новая игра")
                   ? QString()
                   : QStringLiteral("\"Новая игра\" does not have the focus");
    });
    QVERIFY2(reached.isEmpty(), qPrintable(reached));
    for (int tabs = 0; tabs < 30; ++tabs) {
        if (focused().value(QStringLiteral("name")) == QStringLiteral("Повтор хода"))
            break;
        QCOMPARE(keys({QStringLiteral("Tab")}), QString());
    }
    QCOMPARE(focused().value(QStringLiteral("name")).toString(), QStringLiteral("Повтор хода"));
    QCOMPARE(keys({QStringLiteral("Tab")}), QString());
    reached = WaitUntilFine([&] {
        return focused().value(QStringLiteral("role")) == QStringLiteral("table")
                   ? QString()
                   : QStringLiteral("the board does not have the focus");
    });
    QVERIFY2(reached.isEmpty(), qPrintable(reached));
    QCOMPARE(cellFocused(13, 13), QString());
    QCOMPARE(tells(QStringLiteral("{\"focused\": \"13/13, пусто\"}")), QString());

    // The arrows move the cursor, and the focus with it.
    QCOMPARE(keys({QStringLiteral("Left"), QStringLiteral("Left"), QStringLiteral("Up")}),
             QString());
    QCOMPARE(cellFocused(11, 12), QString());
    QVERIFY(!Has(cell(13, 13), "focused"));
    QCOMPARE(tells(QStringLiteral("{\"focused\": \"11/12, пусто\"}")), QString());

    // Space plays the cell: the peer gets its move, the cell says it holds a cross.
    QCOMPARE(keys({QStringLiteral("space")}), QString());
    QCOMPARE(peerGets("{11,12}"), QString());
    QCOMPARE(cellNamed(11, 12, QStringLiteral("11/12, крестик, последний ход")), QString());
    const QString waiting = WaitUntilFine([&] {
        const QJsonObject now = table();
        return !Has(now, "sensitive") && now.value(QStringLiteral("description")) ==
                                             QStringLiteral("Ход соперника: нолики")
                   ? QString()
                   : QStringLiteral("the board does not say that the peer is to move");
    });
    QVERIFY2(waiting.isEmpty(), qPrintable(waiting));

    // The peer's move renames its cell, and the screen reader is told.
    QVERIFY(peer_->send("{14,13}"));
    QCOMPARE(cellNamed(14, 13, QStringLiteral("14/13, нолик, последний ход")), QString());
    QCOMPARE(cellNamed(11, 12, QStringLiteral("11/12, крестик")), QString());
    QCOMPARE(tells(QStringLiteral("{\"name\": \"14/13, нолик, последний ход\"}")), QString());
    QCOMPARE(tells(QStringLiteral("{\"name\": \"11/12, крестик\"}")), QString());
    QVERIFY(Has(table(), "sensitive"));
    // So is the line that lists it.
    QCOMPARE(tells(QStringLiteral("{\"inserted\": \"\\n{14,13}\"}")), QString());

    // The keyboard reaches the cells under the hover label too.
    QCOMPARE(keys({QStringLiteral("End"), QStringLiteral("Next"), QStringLiteral("Return")}),
             QString());
    QCOMPARE(peerGets("{25,25}"), QString());
    QCOMPARE(cellNamed(25, 25, QStringLiteral("25/25, крестик, последний ход")), QString());

    // A new game from the peer empties the move list, and the screen reader hears what went.
    QVERIFY(peer_->send("{new}"));
    QCOMPARE(tells(QStringLiteral("{\"removed\": \"{new}\\n{11,12}\\n{14,13}\\n{25,25}\"}")),
             QString());
}

void TestE2eA11y::gameWonByKeyboardAlone() {
    // A new game from the peer; the cursor stays where it was, on the board that kept the focus.
    QVERIFY(peer_->send("{new}"));
    QCOMPARE(cellNamed(25, 25, QStringLiteral("25/25, пусто")), QString());
    QCOMPARE(cellFocused(25, 25), QString());
    // Five crosses along the top row, the peer answering on the row below.
    QCOMPARE(keys({QStringLiteral("Home"), QStringLiteral("Prior")}), QString());
    for (int x = 1; x <= 5; ++x) {
        if (x > 1)
            QCOMPARE(keys({QStringLiteral("Right")}), QString());
        QCOMPARE(keys({QStringLiteral("space")}), QString());
        QCOMPARE(peerGets(QStringLiteral("{%1,1}").arg(x).toLatin1()), QString());
        if (x < 5)
            QVERIFY(peer_->send(QStringLiteral("{%1,2}").arg(x).toLatin1()));
    }
    const QList<QRect> boxes = program_->waitForBoxes(1);
    QCOMPARE(boxes.size(), 1);
    QVERIFY(program_->showsPlainMessage(boxes.first()));
    QCOMPARE(keys({QStringLiteral("Return")}), QString());
    QCOMPARE(program_->waitForBoxes(0).size(), 0);
    QCOMPARE(cellNamed(5, 1, QStringLiteral("5/1, крестик, последний ход")), QString());
    const QString over = WaitUntilFine([&] {
        return table().value(QStringLiteral("description")) ==
                       QStringLiteral("Партия окончена: победили крестики")
                   ? QString()
                   : QStringLiteral("the board does not say who won");
    });
    QVERIFY2(over.isEmpty(), qPrintable(over));
}

QTEST_MAIN(TestE2eA11y)
#include "tst_e2e_a11y.moc"
