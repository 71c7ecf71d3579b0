// SPDX-License-Identifier: MIT
// The one-line input dialog of "Connect", with and without computers to offer, driven with the
// keys a player presses.
#include <QAbstractItemView>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QStringListModel>
#include <QTest>

#include <functional>

#include "platform/widgets/inputquery.h"
#include "support/modalwatcher.h"

namespace {

const QString Caption = QStringLiteral("Computer to connect to");
const QString Prompt = QStringLiteral("Address Name:");

// The field the keys go to, and the widgets the dialog has.
QWidget* Focus(QDialog* dialog) {
    // QWidget::focusWidget names the child that has or would get the focus inside this dialog, so
    // the keys find their field even when the window is not the active one.
    return dialog->focusWidget();
}
QLineEdit* Plain(QDialog* dialog) {
    // Direct children only: an editable combo box has a QLineEdit of its own, which a search
    // through all descendants could give instead of the plain field.
    return dialog->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly);
}
QComboBox* Combo(QDialog* dialog) {
    return dialog->findChild<QComboBox*>();
}
bool ComboShows(QDialog* dialog) {
    // False when there is no combo box at all as well as when it is there but hidden. Which of the
    // two fields counts as the one in use rests on this answer.
    return Combo(dialog) && !Combo(dialog)->isHidden();
}
// The text of the field the player sees.
QString Shown(QDialog* dialog) {
    // Needs an editable combo box whenever it shows, since lineEdit() is null for one that is not.
    return ComboShows(dialog) ? Combo(dialog)->lineEdit()->text() : Plain(dialog)->text();
}

void Press(QDialog* dialog, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // The focus is asked for anew at each key, so the keys follow when the dialog swaps one field
    // for the other between two presses.
    QTest::keyClick(Focus(dialog), key, modifiers);
}

} // namespace

// Each test hands run() a lambda that presses keys and copies what it sees into locals, and checks
// those after run() has returned. The checks stay out of the lambda because a failing QVERIFY
// would return from the lambda alone, and the test would go on.
class TestInputQuery : public QObject {
    Q_OBJECT

private slots:
    void asBeforeWithNothingToOffer_data();
    void asBeforeWithNothingToOffer();
    void downPutsTheNextChoice_data();
    void downPutsTheNextChoice();
    void typingAsInThePlainField_data();
    void typingAsInThePlainField();
    void altDownOpensTheList();
    void choicesComeAndGoWhileOpen();
    void openListChangesInPlace();

private:
    // Runs the dialog with `value` and `choices`; `inside` acts on it while it is open and
    // leaves it with Return or Escape. Gives InputQuery's result.
    bool run(QString& value, const QAbstractItemModel* choices,
             const std::function<void(QDialog*)>& inside);

    ModalWatcher watcher_;
};

bool TestInputQuery::run(QString& value, const QAbstractItemModel* choices,
                         const std::function<void(QDialog*)>& inside) {
    bool acted = false;
    // Has to be set before InputQuery is called: that call comes back only with the dialog's
    // result, so the keys must be pressed from inside it.
    watcher_.onNextDialog([&](QDialog* dialog) {
        acted = true;
        inside(dialog);
        // A dialog the keys did not close would hang the test.
        if (dialog->isVisible())
            dialog->reject();
    });
    const bool accepted = InputQuery(Caption, Prompt, value, choices);
    // Only a warning, because QVERIFY returns without a value and cannot stand in a function that
    // returns bool. The callers' own checks on what the lambda recorded have to fail the test.
    if (!acted)
        qWarning("the dialog never opened");
    return accepted;
}

void TestInputQuery::asBeforeWithNothingToOffer_data() {
    QTest::addColumn<bool>("withModel");
    QTest::newRow("no list") << false;
    QTest::newRow("an empty list") << true;
}

// Caption, prompt, the last text preselected, 255 characters, Return and Escape: one plain line.
void TestInputQuery::asBeforeWithNothingToOffer() {
    QFETCH(bool, withModel);
    QStringListModel empty;
    // A null pointer and a model without rows must give the same dialog, so both rows go through
    // the same checks.
    const QAbstractItemModel* const choices = withModel ? &empty : nullptr;

    QString value = QStringLiteral("otherpc.local");
    QString seenCaption, seenPrompt, seenText, seenSelected;
    bool plainFocused = false, comboShown = true;
    // Everything is read before the first key, as typing replaces the selection.
    const bool accepted = run(value, choices, [&](QDialog* dialog) {
        seenCaption = dialog->windowTitle();
        seenPrompt = dialog->findChild<QLabel*>()->text();
        seenText = Plain(dialog)->text();
        seenSelected = Plain(dialog)->selectedText();
        plainFocused = Focus(dialog) == Plain(dialog);
        comboShown = ComboShows(dialog);
        // The first x replaces the selected text, the next 254 fill the field to its limit and the
        // last 45 are dropped. Down must then leave the text alone, which the comparison with 255
        // x's below shows.
        QTest::keyClicks(Focus(dialog), QString(300, QLatin1Char('x')));
        Press(dialog, Qt::Key_Down);
        Press(dialog, Qt::Key_Return);
    });
    QVERIFY(accepted);
    QCOMPARE(seenCaption, Caption);
    QCOMPARE(seenPrompt, Prompt);
    QCOMPARE(seenText, QStringLiteral("otherpc.local"));
    QCOMPARE(seenSelected, QStringLiteral("otherpc.local"));
    QVERIFY(plainFocused);
    QVERIFY(!comboShown);
    QCOMPARE(value, QString(255, QLatin1Char('x')));

    // This run starts from the 255 x's the first one left in value. What is typed over them goes
    // with Escape, so value must come out unchanged.
    const bool cancelled = !run(value, choices, [](QDialog* dialog) {
        QTest::keyClicks(Focus(dialog), QStringLiteral("typed"));
        Press(dialog, Qt::Key_Escape);
    });
    QVERIFY(cancelled);
    QCOMPARE(value, QString(255, QLatin1Char('x')));
}

void TestInputQuery::downPutsTheNextChoice_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QList<Qt::Key>>("keys");
    QTest::addColumn<QString>("chosen");
    const QList<Qt::Key> once{Qt::Key_Down};
    // A plain literal streamed into a row is stored as a QString, so it fits the QString columns.
    QTest::newRow("empty field: the first") << QString() << once << "alpha";
    QTest::newRow("typed text: the first") << "192.168.1.20" << once << "alpha";
    QTest::newRow("twice: the second")
        << QString() << QList<Qt::Key>{Qt::Key_Down, Qt::Key_Down} << "beta";
    // Four presses on three names go alpha, beta, gamma, gamma: the list does not wrap round to
    // its start.
    QTest::newRow("past the last: the last")
        << QString() << QList<Qt::Key>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down}
        << "gamma";
    QTest::newRow("down and up: the first")
        << QString() << QList<Qt::Key>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Up} << "alpha";
    // The value is found in the list at row 1, so Down goes on from there to row 2 instead of
    // starting at alpha.
    QTest::newRow("a listed name last used: the one after it") << "beta" << once << "gamma";
}

void TestInputQuery::downPutsTheNextChoice() {
    QFETCH(QString, value);
    QFETCH(QList<Qt::Key>, keys);
    QFETCH(QString, chosen);
    QStringListModel choices(
        {QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("gamma")});

    // Kept apart because run() writes the chosen name over value.
    const QString last = value;
    QString selected;
    bool comboShown = false;
    const bool accepted = run(value, &choices, [&](QDialog* dialog) {
        comboShown = ComboShows(dialog);
        // Taken before any key: the last text must come up wholly selected in the combo box too.
        // For the rows with an empty value both sides are empty.
        selected = Combo(dialog)->lineEdit()->selectedText();
        for (const Qt::Key key : keys)
            Press(dialog, key);
        Press(dialog, Qt::Key_Return);
    });
    QVERIFY(comboShown);
    QCOMPARE(selected, last);
    QVERIFY(accepted);
    QCOMPARE(value, chosen);
}

void TestInputQuery::typingAsInThePlainField_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    // Nothing is completed from the list, nothing typed is added to it.
    QTest::newRow("the start of a listed name") << "al"
                                                << "al";
    // By default an editable QComboBox completes inline and without regard to case, which could
    // turn "al" or "ALPHA" into "alpha". These rows fail if that is left on.
    QTest::newRow("a listed name in other case") << "ALPHA"
                                                 << "ALPHA";
    QTest::newRow("spaces around") << " beta "
                                   << " beta ";
    QTest::newRow("past 255 characters")
        << QString(300, QLatin1Char('y')) << QString(255, QLatin1Char('y'));
}

void TestInputQuery::typingAsInThePlainField() {
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    QStringListModel choices({QStringLiteral("alpha"), QStringLiteral("beta")});

    QString value = QStringLiteral("last text");
    int listed = 0;
    const bool accepted = run(value, &choices, [&](QDialog* dialog) {
        // The preselected text goes with the first key typed.
        QTest::keyClicks(Focus(dialog), typed);
        Press(dialog, Qt::Key_Return);
        // Counted after Return, the key on which an editable QComboBox by default adds typed text
        // to its list. The caller's model is counted as well further down, so neither may grow.
        listed = Combo(dialog)->count();
    });
    QVERIFY(accepted);
    QCOMPARE(value, kept);
    QCOMPARE(listed, 2);
    QCOMPARE(choices.rowCount(), 2);

    value = QStringLiteral("last text");
    // Down puts a listed name in the field, but only accepting may hand it to the caller: after
    // Escape value is still the last text.
    QVERIFY(!run(value, &choices, [&](QDialog* dialog) {
        Press(dialog, Qt::Key_Down);
        Press(dialog, Qt::Key_Escape);
    }));
    QCOMPARE(value, QStringLiteral("last text"));
}

void TestInputQuery::altDownOpensTheList() {
    QStringListModel choices({QStringLiteral("alpha"), QStringLiteral("beta")});
    QString value;
    bool closedBefore = false, openAfter = false;
    QString fieldWhileOpen;
    const bool accepted = run(value, &choices, [&](QDialog* dialog) {
        closedBefore = !Combo(dialog)->view()->isVisible();
        Press(dialog, Qt::Key_Down, Qt::AltModifier);
        openAfter = Combo(dialog)->view()->isVisible();
        // In the open list the keys move and Return picks.
        QTest::keyClick(Combo(dialog)->view(), Qt::Key_Down);
        QTest::keyClick(Combo(dialog)->view(), Qt::Key_Return);
        // Read between picking and accepting, so that the comparison with value shows the pick
        // reached the field and the second Return passed it on unchanged.
        fieldWhileOpen = Shown(dialog);
        Press(dialog, Qt::Key_Return);
    });
    QVERIFY(closedBefore);
    QVERIFY(openAfter);
    QVERIFY(accepted);
    QCOMPARE(fieldWhileOpen, value);
    // Either name will do, as the test does not fix the row the list opens on: Down from no row
    // gives alpha, from alpha it gives beta.
    QVERIFY(value == QStringLiteral("alpha") || value == QStringLiteral("beta"));
}

// A computer found or lost while the player types changes the list, never what is typed.
void TestInputQuery::choicesComeAndGoWhileOpen() {
    QStringListModel choices;
    QString value;
    QStringList seen;
    // Writes the whole state of the field as one string, so a single comparison at the end covers
    // every step. The field of an editable QComboBox passes its focus on to the box, so focus on
    // either counts; the bool is printed as 1 or 0.
    const auto look = [&seen](QDialog* dialog) {
        QLineEdit* const line = ComboShows(dialog) ? Combo(dialog)->lineEdit() : Plain(dialog);
        seen << QStringLiteral("%1 '%2' cursor=%3 selected='%4' focused=%5")
                    .arg(ComboShows(dialog) ? QStringLiteral("combo") : QStringLiteral("plain"),
                         line->text())
                    .arg(line->cursorPosition())
                    .arg(line->selectedText())
                    .arg(Focus(dialog) == line || Focus(dialog) == Combo(dialog));
    };
    const bool accepted = run(value, &choices, [&](QDialog* dialog) {
        QTest::keyClicks(Focus(dialog), QStringLiteral("10.0.0.7"));
        // Moves the cursor from 8 to 7 and selects the final 7. Copying the text alone into the
        // other field would lose both, so the next look tells whether they came along.
        Press(dialog, Qt::Key_Left, Qt::ShiftModifier);
        look(dialog);
        // setStringList resets the whole model, unlike the single rows inserted and removed in
        // openListChangesInPlace.
        choices.setStringList({QStringLiteral("otherpc")});
        look(dialog);
        QTest::keyClicks(Focus(dialog), QStringLiteral("9"));
        look(dialog);
        choices.setStringList({QStringLiteral("otherpc"), QStringLiteral("laptop")});
        look(dialog);
        // With the last name gone the plain field comes back, holding what was typed in the combo
        // box.
        choices.setStringList({});
        look(dialog);
        Press(dialog, Qt::Key_Return);
    });
    QVERIFY(accepted);
    QCOMPARE(seen, QStringList({"plain '10.0.0.7' cursor=7 selected='7' focused=1",
                                "combo '10.0.0.7' cursor=7 selected='7' focused=1",
                                "combo '10.0.0.9' cursor=8 selected='' focused=1",
                                "combo '10.0.0.9' cursor=8 selected='' focused=1",
                                "plain '10.0.0.9' cursor=8 selected='' focused=1"}));
    QCOMPARE(value, QStringLiteral("10.0.0.9"));
}

// Computers found and lost while the list is open: the highlighted row stays on its computer,
// the list shows every name there is, and what the field holds stays.
void TestInputQuery::openListChangesInPlace() {
    QStringListModel choices(
        {QStringLiteral("bob"), QStringLiteral("carol"), QStringLiteral("dave")});
    QString value;
    QString highlighted, afterChanges, field;
    QStringList listed;
    bool stillOpen = false;
    const bool accepted = run(value, &choices, [&](QDialog* dialog) {
        QTest::keyClicks(Focus(dialog), QStringLiteral("10.0.0.7"));
        Press(dialog, Qt::Key_Down, Qt::AltModifier);
        QAbstractItemView* const view = Combo(dialog)->view();
        // The index is taken from the view's own model, as a view ignores an index of another one.
        // Row 1 is carol.
        view->setCurrentIndex(view->model()->index(1, 0));
        highlighted = view->currentIndex().data().toString();
        // Rows come in empty and get their name next. The list goes from bob, carol, dave to
        // alice, carol, dave and then to alice, carol, erin, so carol moves from row 1 to 2 and
        // back; a highlight kept by number alone would stray on the way.
        choices.insertRows(0, 1);
        choices.setData(choices.index(0), QStringLiteral("alice"));
        choices.removeRows(choices.stringList().indexOf(QStringLiteral("bob")), 1);
        // Row 3 is one past the end here, since bob is already gone, so erin is appended.
        choices.insertRows(3, 1);
        choices.setData(choices.index(3), QStringLiteral("erin"));
        choices.removeRows(choices.stringList().indexOf(QStringLiteral("dave")), 1);
        stillOpen = view->isVisible();
        afterChanges = view->currentIndex().data().toString();
        for (int row = 0; row < Combo(dialog)->count(); ++row)
            listed << Combo(dialog)->itemText(row);
        // This Escape closes the open list alone; the dialog stays for the field to be read, and
        // the next Escape leaves it.
        QTest::keyClick(view, Qt::Key_Escape);
        field = Shown(dialog);
        Press(dialog, Qt::Key_Escape);
    });
    QVERIFY(!accepted);
    QCOMPARE(highlighted, QStringLiteral("carol"));
    QVERIFY(stillOpen);
    QCOMPARE(afterChanges, QStringLiteral("carol"));
    QCOMPARE(listed, choices.stringList());
    // Highlighting carol without picking her must not touch the typed address.
    QCOMPARE(field, QStringLiteral("10.0.0.7"));
}

// QTEST_MAIN makes the QApplication that the dialog's widgets need.
QTEST_MAIN(TestInputQuery)
#include "tst_inputquery.moc"
