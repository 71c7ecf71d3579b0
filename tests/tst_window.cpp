// SPDX-License-Identifier: MIT
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

#include "app/firstframe.h"
#include "app/titlecolour.h"
#include "app/unit1.h"
#include "app/unit2.h"
#include "platform/base/handlers.h"
#include "platform/widgets/boardimage.h"
#include "platform/widgets/linelist.h"
#include "platform/widgets/messagebox.h"
#include "support/boardpress.h"
#include "support/controls.h"
#include "support/filesizelimit.h"
#include "support/modalwatcher.h"
#include "support/paintcounter.h"
#include "support/tilemaps.h"

namespace {

// Drives a real TForm1 through its layout, focus order, mouse and key input, received moves,
// saving and error boxes, and checks ContrastRatio and TitleColour with and without a window. Qt
// Test calls init before and cleanup after every test function and data row, so each starts with a
// fresh form and a fresh ModalWatcher. A test that expects a dialog first hands the watcher a
// callback, then clicks the button that opens it, and afterwards reads what the callback or the
// watcher's list of boxes recorded. Widgets are looked up by object name, and this helper gives
// the caption of the three kinds that have one, or an empty string.
QString Caption(const QWidget* w) {
    if (auto* button = qobject_cast<const QPushButton*>(w))
        return button->text();
    if (auto* label = qobject_cast<const QLabel*>(w))
        return label->text();
    if (auto* edit = qobject_cast<const QLineEdit*>(w))
        return edit->text();
    return QString();
}

} // namespace

// The class has Q_OBJECT inside a .cpp file, so the moc output has to be included at the end of
// the file for the slots to be found.
class TestWindow : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    // Qt Test finds a table by the function's name plus "_data", so the two names must be changed
    // together.
    void controls_data();
    void controls();
    void windowFrame();
    void startUpState();
    void laterWorkWaitsForFirstFrame();
    void focusOrder();
    void keysPressFocusedButton_data();
    void keysPressFocusedButton();
    void aboutBoxKeys_data();
    void aboutBoxKeys();
    void pressPlacesCrossAndDisables_data();
    void pressPlacesCrossAndDisables();
    void disabledBoardLooksTheSame();
    void hoverLabel_data();
    void hoverLabel();
    void boardBeneathTheHoverLabelTakesThePointer_data();
    void boardBeneathTheHoverLabelTakesThePointer();
    void hoverLabelBoardCellsOnly_data();
    void hoverLabelBoardCellsOnly();
    void hoverLabelDarkOnBoard();
    void tilesAfterMoves();
    void winnerAnnounced();
    void savePicture();
    void savePictureFailures();
    void aboutBoxReopensWhereLeft();
    void errorDisplayFullStop_data();
    void errorDisplayFullStop();
    void contrastRatio_data();
    void contrastRatio();
    void titleColour_data();
    void titleColour();
    void titleReadableOnDarkFace();
    void titleNavyWhereverLegible();

private:
    // Declared before the form, so that even plain member destruction, which runs in reverse,
    // takes the form first, as cleanup does.
    std::unique_ptr<ModalWatcher> watcher;
    std::unique_ptr<TForm1> form;
    // Not renewed by init: one directory serves the whole run, so tests that write files use names
    // of their own (board.bmp, picture, kept.bmp).
    QTemporaryDir dir;
};

// The watcher exists before the form is built, which lets startUpState check that construction
// itself raised no box.
void TestWindow::init() {
    watcher = std::make_unique<ModalWatcher>();
    form = std::make_unique<TForm1>(0, 0);
}

// The reverse of init: the form goes while the watcher is still there.
void TestWindow::cleanup() {
    form.reset();
    watcher.reset();
}

// One row for each control, with its position relative to its parent. A control moved, renamed or
// given to another parent in the window needs its row changed too.
void TestWindow::controls_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("geometry"); // an empty size: sized to its text
    QTest::addColumn<QString>("caption");

    const auto row = [](const char* name, const char* kind, const char* parent, QRect geometry,
                        const QString& caption) {
        // The object name doubles as the row's tag, so a failure names the control.
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(kind)
                            << QString::fromLatin1(parent) << geometry << caption;
    };
    // A default QSize is -1 by -1, which counts as empty. That tells controls() to check the
    // position exactly but not the size, which depends on the font.
    const auto text = [](QRect geometry) {
        return QRect(geometry.topLeft(), QSize());
    };
    row("Panel1", "QFrame", "TForm1", {0, 0, 196, 359}, {});
    row("Image1", "BoardImage", "TForm1", {201, 5, 350, 350}, {});
    row("Label8", "QLabel", "TForm1", text({510, 335, 0, 0}), {});
    row("Panel2", "QFrame", "TForm1", {0, 359, 554, 126}, {});
    row("StatusBar1", "QStatusBar", "TForm1", {0, 485, 554, 19}, {});
    row("Label3", "QLabel", "Panel1", text({15, 5, 0, 0}), "Tavlinor");
    // Reaches x = 200 in a panel 196 wide; windowFrame checks that this overhang stays.
    row("Button1", "QPushButton", "Panel1", {125, 35, 75, 25}, "Новая игра");
    row("Label7", "QLabel", "Panel1", text({10, 55, 0, 0}), "Текущая партия:");
    row("Label5", "QLabel", "Panel1", text({15, 70, 0, 0}), "Ходов:");
    // Empty until a move is made, then it shows the move count: "1" after the first press.
    row("Label6", "QLabel", "Panel1", text({53, 70, 0, 0}), "");
    row("Button3", "QPushButton", "Panel1", {125, 70, 75, 25}, "Connect");
    row("Button2", "QPushButton", "Panel1", {125, 100, 75, 25}, "LocalIP");
    row("Button8", "QPushButton", "Panel1", {125, 135, 75, 25}, "Сохранить");
    row("Label4", "QLabel", "Panel1", text({10, 175, 0, 0}), "Ход партии:");
    row("RichEdit1", "LineList", "Panel1", {5, 190, 111, 109}, {});
    row("Button16", "QPushButton", "Panel1", {125, 270, 75, 25}, "Повтор хода");
    row("Label1", "QLabel", "Panel1", text({5, 300, 0, 0}), "Ваше имя:");
    row("Edit2", "QLineEdit", "Panel1", {5, 315, 186, 21}, "");
    row("Button5", "QPushButton", "Panel1", {5, 340, 56, 25}, "Очистить");
    row("Button6", "QPushButton", "Panel1", {60, 340, 56, 25}, "Сохранить");
    row("Button4", "QPushButton", "Panel1", {120, 340, 80, 25}, "О программе");
    row("memo1", "LineList", "Panel2", {1, 1, 447, 100}, {});
    row("Edit1", "ChatEntry", "Panel2", {1, 100, 447, 21}, "");
    row("Button11", "QPushButton", "Panel2", {450, 5, 56, 25}, "Вилка!!!");
    row("Button7", "QPushButton", "Panel2", {515, 5, 26, 25}, ":)");
    row("Button13", "QPushButton", "Panel2", {450, 35, 56, 25}, "Ошибся");
    row("Button10", "QPushButton", "Panel2", {515, 35, 26, 25}, "8D");
    row("Button12", "QPushButton", "Panel2", {450, 65, 56, 25}, "Красиво");
    row("Button9", "QPushButton", "Panel2", {515, 65, 26, 25}, ":(");
    row("Button14", "QPushButton", "Panel2", {450, 95, 46, 25}, "Батва");
    row("Button15", "QPushButton", "Panel2", {500, 95, 45, 25}, "Rulezz");
}

void TestWindow::controls() {
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QString, parent);
    QFETCH(QRect, geometry);
    QFETCH(QString, caption);

    const QWidget* control = Control(*form, name.toLatin1().constData());
    // The exact class is compared, not a base class, so a row of kind ChatEntry fails if a plain
    // QLineEdit stands there.
    QCOMPARE(QString::fromLatin1(control->metaObject()->className()), kind);
    QCOMPARE(control->parentWidget()->objectName(), parent);
    QCOMPARE(control->pos(), geometry.topLeft());
    // Three cases: a fixed size must match exactly, a label with text must be at least as wide as
    // its hint, and a label without text has no size to check.
    if (!geometry.size().isEmpty())
        QCOMPARE(control->size(), geometry.size());
    else if (!caption.isEmpty())
        QVERIFY2(control->width() >= control->sizeHint().width(), "label cut short");
    QCOMPARE(Caption(control), caption);
}

void TestWindow::windowFrame() {
    QCOMPARE(form->windowTitle(), QStringLiteral("Tavlinor - Сетевые крестики-нолики"));
    QCOMPARE(form->size(), QSize(554, 504));
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    QCOMPARE(form->minimumSize(), form->maximumSize());
    QVERIFY(!(form->windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(form->windowFlags() & Qt::WindowMinimizeButtonHint);
    // The form has not been shown yet, so this is the position it gave itself, before a window
    // manager can move it.
    QCOMPARE(form->pos(), QPoint(200, 55));
    QCOMPARE(form->font().pixelSize(), 11);
    const auto* title = Control<QLabel>(*form, "Label3");
    QCOMPARE(title->font().pixelSize(), 19);
    QVERIFY(title->font().bold());
    QCOMPARE(title->palette().color(QPalette::WindowText), QColor(0, 0, 128));
    QVERIFY(Control(*form, "Button11")->font().bold());
    QVERIFY(!Control(*form, "Button1")->font().bold());
    QVERIFY(Control<LineList>(*form, "memo1")->wrapsLines());
    QVERIFY(!Control<LineList>(*form, "RichEdit1")->wrapsLines());
    // The panel clips what reaches past its edges.
    const QWidget* panel = Control(*form, "Panel1");
    // Button1 ends at x = 200 and the panel at 196, so the panel's rectangle cannot contain it.
    QVERIFY(!panel->rect().contains(Control(*form, "Button1")->geometry()));
    QCOMPARE(form->aboutBox()->isVisible(), false);
}

// Uses a window of its own, so that the counter and the callback are in place before anything is
// shown.
void TestWindow::laterWorkWaitsForFirstFrame() {
    const auto window = std::make_unique<TForm1>(0, 0);
    const auto* counter = new PaintCounter(window.get());
    // Records two things at once: its size is how often the callback ran, and each entry is the
    // number of paints counted by then.
    QList<int> paintsBefore;
    AfterFirstFrame(*window, [&] { paintsBefore << counter->paints; });
    // Turning the event loop over while the window is hidden must not be enough to run the
    // callback.
    QCoreApplication::processEvents();
    QVERIFY(paintsBefore.isEmpty());
    window->show();
    QTRY_COMPARE(paintsBefore.size(), 1);
    // Above zero means that at least one paint had been counted when the callback ran.
    QVERIFY(paintsBefore.first() > 0);
    // Forces another paint, to show that the callback belongs to the first frame only.
    window->update();
    QTRY_VERIFY(counter->paints > paintsBefore.first());
    // Gives a second call that was merely queued the chance to arrive before the size is checked
    // again.
    QCoreApplication::processEvents();
    QCOMPARE(paintsBefore.size(), 1);
}

void TestWindow::startUpState() {
    // The move list is never blank at the start: "{new}" comes first, and moves such as "{3,18}"
    // follow it.
    QCOMPARE(Control<LineList>(*form, "RichEdit1")->lines(), QStringList{"{new}"});
    QCOMPARE(Control<QLabel>(*form, "Label6")->text(), QString());
    QCOMPARE(Control<QLabel>(*form, "Label8")->text(), QString());
    QCOMPARE(Control<LineList>(*form, "memo1")->lineCount(), 0);
    QCOMPARE(form->StatusText(), QStringLiteral("Listening..."));
    QVERIFY(form->ListenToggle);
    QVERIFY(!form->IsServer);
    QVERIFY(Control(*form, "Image1")->isEnabled());
    QCOMPARE(form->Board.MoveCount, 0);
    // The first press nevertheless places a Cross, as pressPlacesCrossAndDisables shows, so this
    // is not the mark about to be placed.
    QCOMPARE(form->Board.CurrentMark, Nought);
    const QImage picture = Control<BoardImage>(*form, "Image1")->picture();
    QCOMPARE(picture.size(), QSize(350, 350));
    // Cells are numbered from 1 to 25 both ways, and tile 0 is the empty one.
    for (int x = 1; x <= 25; ++x)
        for (int y = 1; y <= 25; ++y)
            QCOMPARE(TileAt(picture, x, y), 0);
    QVERIFY(watcher->boxes.isEmpty());
}

void TestWindow::focusOrder() {
    form->show();
    // QApplication::focusWidget() is null while no window of the program is active, so the test
    // has to wait for activation first.
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    QCOMPARE(QApplication::focusWidget(), Control(*form, "Button1"));
    const QStringList expected = {
        "Button1", "Button2",  "Button3",  "Button4",  "Button5",  "Edit2",    "RichEdit1",
        "Button6", "Button8",  "Button16", "Image1",   "Edit1",    "memo1",    "Button7",
        "Button9", "Button10", "Button11", "Button12", "Button13", "Button14", "Button15",
    };
    QStringList order;
    QWidget* w = Control(*form, "Button1");
    // The focus chain is a ring that also holds widgets Tab does not stop at and helper widgets
    // inside others. The walk goes round once, back to Button1, and keeps only names from the list
    // that take Tab and are not hidden.
    do {
        if (w->focusPolicy() & Qt::TabFocus && w->isVisibleTo(form.get()) &&
            expected.contains(w->objectName()))
            order.append(w->objectName());
        w = w->nextInFocusChain();
    } while (w != Control(*form, "Button1"));
    QCOMPARE(order, expected);
}

void TestWindow::keysPressFocusedButton_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier);
    // The keypad's Enter has a key code of its own, so handling Return alone would not cover it.
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
    QTest::newRow("Space") << int(Qt::Key_Space) << int(Qt::NoModifier);
}

void TestWindow::keysPressFocusedButton() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    form->show();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    // The search goes down into child dialogs as well, and the About box, a child of the form, has
    // a Button1 of its own. Dropping buttons that belong to another window leaves Button1 to
    // Button16.
    QList<QPushButton*> buttons = form->findChildren<QPushButton*>();
    buttons.removeIf([this](const QPushButton* b) { return b->window() != form.get(); });
    QCOMPARE(buttons.size(), 16);
    // A QSignalSpy cannot be copied, so the vector holds pointers.
    std::vector<std::unique_ptr<QSignalSpy>> clicks;
    for (QPushButton* button : buttons)
        clicks.push_back(std::make_unique<QSignalSpy>(button, &QPushButton::clicked));

    // Each in turn takes the focus and the key, as a keyboard user goes through the window; the
    // boxes and dialogs some of them open are closed by the watcher.
    for (qsizetype focused = 0; focused < buttons.size(); ++focused) {
        // A dialog the last button opened has given the window back.
        form->activateWindow();
        buttons[focused]->setFocus(Qt::TabFocusReason);
        // Activation and focus may arrive only after some events, so this waits instead of
        // checking once.
        QTRY_COMPARE(QApplication::focusWidget(), buttons[focused]);
        // The key goes to the window, not to the button, so it travels the way a real key press
        // does and reaches whatever has the focus.
        QTest::keyClick(form->windowHandle(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        // All counts are checked after each key, not just the current button's. With the third
        // button focused, the first three must stand at 1 and the other thirteen at 0, which
        // catches a double click as well as a key that reaches a default button.
        for (qsizetype b = 0; b < buttons.size(); ++b)
            QVERIFY2(clicks[b]->count() == (b <= focused ? 1 : 0),
                     qPrintable(QStringLiteral("%1 clicked %2 times after the key on %3")
                                    .arg(buttons[b]->objectName())
                                    .arg(clicks[b]->count())
                                    .arg(buttons[focused]->objectName())));
    }
}

void TestWindow::aboutBoxKeys_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("result");
    QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier) << int(QDialog::Accepted);
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier)
                                  << int(QDialog::Accepted);
    QTest::newRow("Space") << int(Qt::Key_Space) << int(Qt::NoModifier) << int(QDialog::Accepted);
    // The only row that ends in Rejected: Escape dismisses the box, whereas the other keys press
    // its button.
    QTest::newRow("Escape") << int(Qt::Key_Escape) << int(Qt::NoModifier) << int(QDialog::Rejected);
}

void TestWindow::aboutBoxKeys() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, result);
    form->show();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    bool closedByKey = false;
    // Stays null if the box never becomes the active window, and the comparison after the click
    // then fails.
    QWidget* focusedInBox = nullptr;
    // Must be set before the click below, because its results are checked as soon as the click
    // returns.
    watcher->onNextDialog([&](QDialog* d) {
        // The box's own focus, once the box has taken over from the main window.
        if (!QTest::qWaitFor([d] { return QApplication::activeWindow() == d; }))
            return;
        // Read before the key is sent, since closing the box takes the focus away from it.
        focusedInBox = QApplication::focusWidget();
        QTest::keyClick(d->windowHandle(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        closedByKey = !d->isVisible();
    });
    Control<QPushButton>(*form, "Button4")->click();
    // Looked up in the About box, not in the form, which has a Button1 too.
    QCOMPARE(focusedInBox, Control(*form->aboutBox(), "Button1"));
    QVERIFY2(closedByKey, "the key left the About box open");
    QCOMPARE(form->aboutBox()->result(), result);
}

// A tile is 14 pixels wide, so a cell number is pixel / 14 + 1. Pixel 13 still gives 1, pixel 14
// gives 2 and 349, the last one, gives 25; 30,240 gives 3,18. The rows sit on both sides of a
// tile's edge.
void TestWindow::pressPlacesCrossAndDisables_data() {
    QTest::addColumn<int>("button");
    QTest::addColumn<QPoint>("pixel");
    QTest::addColumn<QPoint>("cell");
    QTest::newRow("left 0,0") << int(Qt::LeftButton) << QPoint(0, 0) << QPoint(1, 1);
    QTest::newRow("left 13,13") << int(Qt::LeftButton) << QPoint(13, 13) << QPoint(1, 1);
    QTest::newRow("left 14,0") << int(Qt::LeftButton) << QPoint(14, 0) << QPoint(2, 1);
    QTest::newRow("left 0,14") << int(Qt::LeftButton) << QPoint(0, 14) << QPoint(1, 2);
    QTest::newRow("left 349,349") << int(Qt::LeftButton) << QPoint(349, 349) << QPoint(25, 25);
    QTest::newRow("right") << int(Qt::RightButton) << QPoint(30, 240) << QPoint(3, 18);
    QTest::newRow("middle") << int(Qt::MiddleButton) << QPoint(30, 240) << QPoint(3, 18);
}

void TestWindow::pressPlacesCrossAndDisables() {
    QFETCH(int, button);
    QFETCH(QPoint, pixel);
    QFETCH(QPoint, cell);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    auto* image = Control<BoardImage>(*form, "Image1");

    PressAt(image, pixel, Qt::MouseButton(button));
    QCOMPARE(form->Board.CellAt(cell.x(), cell.y()), Cross);
    QCOMPARE(form->Board.MoveCount, 1);
    QCOMPARE(Control<QLabel>(*form, "Label6")->text(), QStringLiteral("1"));
    // The board is closed until the peer answers, which is how the turn is kept.
    QVERIFY(!image->isEnabled());
    const QString move = QStringLiteral("{%1,%2}").arg(cell.x()).arg(cell.y());
    QCOMPARE(Control<LineList>(*form, "RichEdit1")->lines(), (QStringList{"{new}", move}));
    // Tile 4 is the cross of the latest move; tilesAfterMoves shows it change to 2 once another
    // move follows.
    QCOMPARE(TileAt(image->picture(), cell.x(), cell.y()), 4);

    // The turn has passed: a second press on the disabled board places nothing.
    PressAt(image, {100, 100});
    // Pixel 100,100 is cell 8,8, which is free in every row, so it is the disabled board that
    // refuses the press and not a taken cell.
    QCOMPARE(form->Board.MoveCount, 1);
    QCOMPARE(Control<LineList>(*form, "RichEdit1")->lineCount(), 2);
}

// Qt's styles usually grey out a disabled widget. The board is disabled after each of our moves,
// so it has to paint itself the same in both states.
void TestWindow::disabledBoardLooksTheSame() {
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    auto* image = Control<BoardImage>(*form, "Image1");
    PressAt(image, {50, 50});
    QVERIFY(!image->isEnabled());
    const QImage disabled = image->grab().toImage();
    image->setEnabled(true);
    QCOMPARE(image->grab().toImage(), disabled);
    // Images of different formats never compare equal, so the grab is brought to the picture's
    // format first. The pixels must then be the picture's own.
    QCOMPARE(disabled.copy(0, 0, 350, 350).convertToFormat(QImage::Format_RGB32), image->picture());
}

// The text is column/row, each pixel / 14 + 1: for 200,100 that is 14 + 1 and 7 + 1, so "15/8".
void TestWindow::hoverLabel_data() {
    QTest::addColumn<QPoint>("pixel");
    QTest::addColumn<QString>("text");
    QTest::newRow("30,240") << QPoint(30, 240) << "3/18";
    QTest::newRow("1,0") << QPoint(1, 0) << "1/1";
    QTest::newRow("13,13") << QPoint(13, 13) << "1/1";
    QTest::newRow("14,0") << QPoint(14, 0) << "2/1";
    QTest::newRow("0,14") << QPoint(0, 14) << "1/2";
    QTest::newRow("349,349") << QPoint(349, 349) << "25/25";
    QTest::newRow("200,100") << QPoint(200, 100) << "15/8";
}

void TestWindow::hoverLabel() {
    QFETCH(QPoint, pixel);
    QFETCH(QString, text);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    auto* image = Control(*form, "Image1");
    auto* label = Control<QLabel>(*form, "Label8");
    // Qt drops a movement to where the pointer already is, so each row starts elsewhere.
    QTest::mouseMove(image, QPoint(103, 19));
    // Pixel 103,19 is cell 8/2, a text no row expects, so the next wait cannot be met by what is
    // already there.
    QTRY_COMPARE(label->text(), QStringLiteral("8/2"));
    QTest::mouseMove(image, pixel);
    QTRY_COMPARE(label->text(), text);
    // The label has to grow with its text: "25/25" is wider than the "8/2" before it.
    QVERIFY(label->width() >= label->sizeHint().width());

    // A disabled board takes no movements: the label keeps its text.
    image->setEnabled(false);
    // Pixel 100,20 lies in cell 8/2, so the text would change if the movement got through.
    QTest::mouseMove(image, QPoint(100, 20));
    // A QTRY_COMPARE would pass at once, as the text is already the expected one. The pause gives
    // a wrong change time to show.
    QTest::qWait(20);
    QCOMPARE(label->text(), text);
}

void TestWindow::boardBeneathTheHoverLabelTakesThePointer_data() {
    QTest::addColumn<QPoint>("cell");
    QTest::newRow("24/25") << QPoint(24, 25);
    QTest::newRow("23/24") << QPoint(23, 24);
    QTest::newRow("25/25") << QPoint(25, 25);
}

// The label lies over the board's lower-right cells; presses and movements there are the
// board's all the same.
void TestWindow::boardBeneathTheHoverLabelTakesThePointer() {
    QFETCH(QPoint, cell);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    auto* image = Control<BoardImage>(*form, "Image1");
    auto* label = Control<QLabel>(*form, "Label8");
    // Events go to the window, so that Qt itself chooses the widget under the pointer. Sent
    // straight to the board, they would pass the label by and prove nothing.
    QWindow* window = form->windowHandle();
    const QString name = QStringLiteral("%1/%2").arg(cell.x()).arg(cell.y());
    // The cell's 14 by 14 square in the form's coordinates; its bottomRight() is the last pixel
    // still inside.
    const QRect cellArea(image->mapTo(form.get(), CellMiddle(cell) - QPoint(7, 7)), QSize(14, 14));
    // Its text is there before the pointer ever crosses the board: empty, not its name.
    QCOMPARE(label->text(), QString());
    QTest::mouseMove(window, image->mapTo(form.get(), QPoint(103, 19)));
    QTRY_COMPARE(label->text(), QStringLiteral("8/2"));
    // The cell's corner nearest the label's top left, where the label lies once it shows a cell
    // of the corner.
    QTest::mouseMove(window, cellArea.bottomRight());
    QTRY_COMPARE(label->text(), name);
    // Taken after the label shows this cell, since its width follows its text. Cell 23/24 covers
    // 509 to 522 across and 327 to 340 down in the form, and the label starts at 510,335, so they
    // share the cell's lower part.
    const QRect both = label->geometry().intersected(cellArea);
    QVERIFY2(!both.isEmpty(), "the label does not lie on the cell");

    // Leaves the cell first, so that coming back through the label has to change the text again.
    QTest::mouseMove(window, image->mapTo(form.get(), QPoint(103, 19)));
    QTRY_COMPARE(label->text(), QStringLiteral("8/2"));
    QTest::mouseMove(window, both.center());
    QTRY_COMPARE(label->text(), name);
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, both.center());
    QCOMPARE(form->Board.MoveCount, 1);
    QCOMPARE(form->Board.CellAt(cell.x(), cell.y()), Cross);
    // The board must get the pointer with the label still showing, not because the label was
    // hidden.
    QVERIFY(label->isVisible());
}

void TestWindow::hoverLabelBoardCellsOnly_data() {
    QTest::addColumn<QPoint>("pixel"); // of the board picture, where the drag goes
    QTest::newRow("left of the board") << QPoint(-80, 60);
    // Integer division rounds towards zero, so -1 / 14 + 1 gives 1, a valid row. The edge has to
    // be tested on the pixel, not on the resulting cell.
    QTest::newRow("above it") << QPoint(60, -1);
    // 350 is the first pixel past the board; 350 / 14 + 1 would give column 26.
    QTest::newRow("right of it") << QPoint(350, 100);
    QTest::newRow("below it") << QPoint(100, 350);
    // In the form's coordinates this is 601,445, past its width of 554.
    QTest::newRow("beyond the window") << QPoint(400, 440);
}

void TestWindow::hoverLabelBoardCellsOnly() {
    QFETCH(QPoint, pixel);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    auto* image = Control(*form, "Image1");
    auto* label = Control<QLabel>(*form, "Label8");
    // The peer has taken 8,2, and it is our turn: a press there places nothing and leaves the
    // board open, and the pointer is dragged away with the button held.
    form->HandleReceivedMessage("{8,2}");
    QWindow* window = form->windowHandle();
    const QPoint start = image->mapTo(form.get(), QPoint(103, 19));
    QTest::mouseMove(window, start);
    QTRY_COMPARE(label->text(), QStringLiteral("8/2"));
    // While a button is held, Qt keeps sending movements to the widget that was pressed, so the
    // board hears of positions outside itself. That is the case under test.
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, start);
    // The one move is the peer's: the press on its cell added none.
    QCOMPARE(form->Board.MoveCount, 1);
    QTest::mouseMove(window, image->mapTo(form.get(), QPoint(50, 50)));
    QTRY_COMPARE(label->text(), QStringLiteral("4/4"));
    QTest::mouseMove(window, image->mapTo(form.get(), pixel));
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, image->mapTo(form.get(), pixel));
    // The label keeps the last cell the pointer was really on; it is neither cleared nor moved to
    // the nearest edge cell.
    QCOMPARE(label->text(), QStringLiteral("4/4"));
    QCOMPARE(form->Board.MoveCount, 1);
}

// The window takes its colours from the desktop theme at start-up.
void TestWindow::hoverLabelDarkOnBoard() {
    const QPalette saved = QApplication::palette();
    QPalette dark = saved;
    dark.setColor(QPalette::Window, QColor(0x2d, 0x2d, 0x2d));
    dark.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::ButtonText, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
    QApplication::setPalette(dark);
    // The palette belongs to the whole application, and a failed check returns from the function
    // early. The guard puts the palette back either way, so later tests are not run in dark
    // colours.
    const auto restore = qScopeGuard([&saved] { QApplication::setPalette(saved); });
    // The form from init was built under the old palette, so a new one has to be made now.
    form = std::make_unique<TForm1>(0, 0);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    auto* label = Control<QLabel>(*form, "Label8");
    // The label is empty until the pointer crosses the board, and there would be no letters to
    // measure.
    QTest::mouseMove(Control(*form, "Image1"), QPoint(103, 19));
    QTRY_COMPARE(label->text(), QStringLiteral("8/2"));
    // Grabs that part of the form, not the label alone, so the picture includes the board under
    // the letters.
    const QImage seen = form->grab(label->geometry()).toImage();

    // Over the light board the letters are the darkest there is.
    int darkest = 255;
    for (int y = 0; y < seen.height(); ++y)
        for (int x = 0; x < seen.width(); ++x)
            darkest = std::min(darkest, QColor(seen.pixel(x, y)).lightness());
    // The theme's text colour, 0xee, has a lightness of 238, so letters drawn in it could not
    // bring the minimum below 80.
    QVERIFY2(darkest < 80, qPrintable(QStringLiteral("darkest lightness %1").arg(darkest)));
}

void TestWindow::tilesAfterMoves() {
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    auto* image = Control<BoardImage>(*form, "Image1");
    const QString path = dir.filePath(QStringLiteral("board.bmp"));
    // A move for each side: the press is ours, the peer's arrives as a received move.
    const auto expectSaved = [&](int lastX, int lastY) {
        // Saves through the button as a user would, then compares the file with a board drawn
        // afresh from the cells and the last move. A callback serves one dialog, so it is set anew
        // for each save.
        watcher->onNextDialog([path](QDialog* d) { ModalWatcher::ChooseFile(d, path); });
        Control<QPushButton>(*form, "Button8")->click();
        const QImage saved(path, "BMP");
        QCOMPARE(saved.size(), QSize(350, 350));
        QCOMPARE(saved.convertToFormat(QImage::Format_RGB32),
                 ExpectedBoard(form->Board.Cells, lastX, lastY));
    };
    PressAt(image, {5 * 14, 6 * 14}); // cell 6,7
    expectSaved(6, 7);
    form->HandleReceivedMessage("{7,7}");
    // The latest move has a tile of its own: 4 for a cross and 3 for a nought. Once another move
    // follows, these become 2 and 1, so each move redraws two cells.
    QCOMPARE(TileAt(image->picture(), 6, 7), 2);
    QCOMPARE(TileAt(image->picture(), 7, 7), 3);
    expectSaved(7, 7);
    PressAt(image, {7 * 14, 6 * 14}); // cell 8,7
    QCOMPARE(TileAt(image->picture(), 7, 7), 1);
    QCOMPARE(TileAt(image->picture(), 8, 7), 4);
    expectSaved(8, 7);

    // A new game leaves 625 empty tiles and no red.
    Control<QPushButton>(*form, "Button1")->click();
    // Cells start at 1, so 0,0 stands for no last move and nothing is highlighted.
    expectSaved(0, 0);
    QVERIFY(watcher->boxes.isEmpty());
}

void TestWindow::winnerAnnounced() {
    // Our crosses on row 1, the peer's noughts on row 2.
    for (int x = 1; x <= 4; ++x) {
        // Calls the handler directly, since the form is not shown in this test. (x - 1) * 14 is
        // the first pixel of column x, and 0 lies in row 1.
        form->Image1MouseDown((x - 1) * 14, 0);
        form->HandleReceivedMessage(QByteArray("{") + QByteArray::number(x) + ",2}");
    }
    // Eight moves so far, with four in a row on each side, which does not win yet.
    QVERIFY(watcher->boxes.isEmpty());
    // Pixel 56 is column 5, which makes five crosses in a row on the ninth move.
    form->Image1MouseDown(4 * 14, 0);
    QCOMPARE(watcher->texts(), QStringList{"Победили КРЕСТИКИ"});
    QCOMPARE(watcher->boxes.first().title, QStringLiteral("Tavlinor"));
    QCOMPARE(watcher->boxes.first().icon, QMessageBox::NoIcon);
    QCOMPARE(Control<QLabel>(*form, "Label6")->text(), QStringLiteral("9"));
}

void TestWindow::savePicture() {
    const QString path = dir.filePath(QStringLiteral("picture"));
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old content");
    old.close();

    // Cancelling writes nothing.
    watcher->onNextDialog([](QDialog* d) { d->reject(); });
    Control<QPushButton>(*form, "Button8")->click();
    // "old content" is 11 bytes long, so the file was neither emptied nor replaced.
    QCOMPARE(QFile(path).size(), qint64(11));

    // A name with no extension is written exactly, over the old file, without a question.
    watcher->onNextDialog([path](QDialog* d) { ModalWatcher::ChooseFile(d, path); });
    Control<QPushButton>(*form, "Button8")->click();
    QVERIFY(QFile::exists(path));
    QVERIFY(!QFile::exists(path + ".bmp"));
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // A BMP file begins with the letters "BM", so the format is right even though the name has no
    // extension to choose it by.
    QCOMPARE(saved.read(2), QByteArray("BM"));
    QCOMPARE(QImage(path, "BMP").size(), QSize(350, 350));
    QVERIFY(watcher->boxes.isEmpty());

    // The dialog opens at the path chosen the time before.
    QString startedAt;
    watcher->onNextDialog([&startedAt](QDialog* d) {
        // The name of the line edit inside Qt's own file dialog; a native dialog would have no
        // such child.
        startedAt = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
        d->reject();
    });
    Control<QPushButton>(*form, "Button8")->click();
    // The edit shows the file name without its folder.
    QCOMPARE(startedAt, QStringLiteral("picture"));
}

void TestWindow::savePictureFailures() {
    // A folder no one can write to, root included.
    watcher->onNextDialog(
        [](QDialog* d) { ModalWatcher::ChooseFile(d, QStringLiteral("/proc/board.bmp")); });
    Control<QPushButton>(*form, "Button8")->click();
    QCOMPARE(watcher->texts(), QStringList{"Cannot create file /proc/board.bmp."});
    QCOMPARE(watcher->boxes.first().icon, QMessageBox::Critical);
    QCOMPARE(watcher->boxes.first().title, QStringLiteral("Tavlinor"));

    // Writing fails half-way: the old picture is kept.
    const QString path = dir.filePath(QStringLiteral("kept.bmp"));
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old picture");
    old.close();
    watcher->onNextDialog([path](QDialog* d) { ModalWatcher::ChooseFile(d, path); });
    {
        // The limit holds only within this block, so it is gone before the files are looked at. A
        // 350 by 350 bitmap needs far more than 1000 bytes, so the write is sure to stop part-way.
        const FileSizeLimit limit(1000);
        Control<QPushButton>(*form, "Button8")->click();
    }
    // The last text, because the watcher still holds the box from the /proc attempt.
    QCOMPARE(watcher->texts().last(), QStringLiteral("Stream write error."));
    // Opens the path again and reads whatever file is there now, so a replaced file would show.
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("old picture"));
    // Nothing of the attempt is left beside it.
    QCOMPARE(QDir(dir.path()).entryList({"kept*"}, QDir::Files), QStringList{"kept.bmp"});
}

void TestWindow::aboutBoxReopensWhereLeft() {
    form->show();
    TForm2* about = form->aboutBox();
    QPoint openedAt;
    // The position is read while the box is open, and the box is moved before it closes, so the
    // second opening has something to remember.
    watcher->onNextDialog([&](QDialog* d) {
        openedAt = d->pos();
        d->move(300, 222);
        about->Button1Click();
    });
    Control<QPushButton>(*form, "Button4")->click();
    QCOMPARE(openedAt, QPoint(192, 103));
    QVERIFY(!about->isVisible());
    QCOMPARE(about->windowTitle(), QStringLiteral("О программе..."));
    QCOMPARE(about->size(), QSize(217, 131));

    watcher->onNextDialog([&](QDialog* d) {
        openedAt = d->pos();
        // Closed by reject() this time, where the first closing went through the box's own button.
        d->reject();
    });
    Control<QPushButton>(*form, "Button4")->click();
    QCOMPARE(openedAt, QPoint(300, 222));
    // Both openings used the same TForm2; a new one each time would forget its position.
    QCOMPARE(form->findChildren<TForm2*>().size(), 1);
}

// A full stop is added after a letter, digit, apostrophe or slash, but not after ")", "." or "!".
// An empty message stays empty and does not become a lone full stop.
void TestWindow::errorDisplayFullStop_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter") << "Stream write error"
                            << "Stream write error.";
    QTest::newRow("bracket") << "List index out of bounds (0)"
                             << "List index out of bounds (0)";
    QTest::newRow("apostrophe") << "'' is not a valid integer value"
                                << "'' is not a valid integer value.";
    QTest::newRow("full stop") << "Done."
                               << "Done.";
    QTest::newRow("slash") << "a/"
                           << "a/.";
    QTest::newRow("digit") << "Error 5"
                           << "Error 5.";
    QTest::newRow("Cyrillic") << "Ошибка"
                              << "Ошибка.";
    QTest::newRow("exclamation") << "Stop!"
                                 << "Stop!";
    QTest::newRow("empty") << ""
                           << "";
}

void TestWindow::errorDisplayFullStop() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    // Guarded has to catch the Error and show it; if it let the exception out, the test would end
    // here.
    Guarded([&] { throw Error(message); });
    // Comparing the whole list also proves that just one box was shown.
    QCOMPARE(watcher->texts(), QStringList{shown});
    QCOMPARE(watcher->boxes.first().icon, QMessageBox::Critical);
}

// Figures by the accessibility guidelines' formula, worked out apart from this program; the dark
// channels (up to 10 of 255) are the ones read on the straight part of the sRGB curve.
void TestWindow::contrastRatio_data() {
    QTest::addColumn<QColor>("one");
    QTest::addColumn<QColor>("other");
    QTest::addColumn<double>("ratio");

    // The greatest ratio there is: (1 + 0.05) / (0 + 0.05) = 21. The next row swaps the colours,
    // because the order must not matter.
    QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
    QTest::newRow("white on black") << QColor(Qt::white) << QColor(Qt::black) << 21.0;
    QTest::newRow("alike") << QColor(0x80, 0x40, 0x20) << QColor(0x80, 0x40, 0x20) << 1.0;
    QTest::newRow("navy on white") << QColor(0, 0, 128) << QColor(Qt::white) << 16.01;
    QTest::newRow("the grey just legible on white")
        << QColor(0x76, 0x76, 0x76) << QColor(Qt::white) << 4.54;
    QTest::newRow("pure blue on black") << QColor(Qt::blue) << QColor(Qt::black) << 2.44;
    // 10 / 255 / 12.92 is about 0.0030, so the ratio is 0.0530 / 0.05 = 1.06.
    QTest::newRow("near black on black") << QColor(10, 10, 10) << QColor(Qt::black) << 1.06;
    QTest::newRow("near black on white") << QColor(5, 5, 5) << QColor(Qt::white) << 20.38;
    QTest::newRow("a blue with dark red and green on Fusion's dark face")
        << QColor(7, 7, 0xff) << QColor(0x35, 0x35, 0x35) << 1.45;
    QTest::newRow("a dark blue face on black") << QColor(0, 0, 0x40) << QColor(Qt::black) << 1.07;
}

void TestWindow::contrastRatio() {
    QFETCH(QColor, one);
    QFETCH(QColor, other);
    QFETCH(double, ratio);
    // The table's figures are rounded to two decimals, hence the tolerance.
    QVERIFY2(std::abs(ContrastRatio(one, other) - ratio) < 0.01,
             qPrintable(QString::number(ContrastRatio(one, other))));
}

void TestWindow::titleColour_data() {
    QTest::addColumn<QColor>("face");
    QTest::addColumn<QColor>("title");

    const QColor navy(0, 0, 128);
    QTest::newRow("Fusion's light face") << QColor(0xef, 0xef, 0xef) << navy;
    QTest::newRow("the classic grey face") << QColor(0xd4, 0xd0, 0xc8) << navy;
    QTest::newRow("white") << QColor(Qt::white) << navy;
    // The navy's hue at the least lightness whose contrast with the face reaches 4.5, by the
    // guidelines' formula worked out apart from this program: 4.59, 4.57, 4.57, 4.52, 4.52.
    QTest::newRow("Fusion's dark face") << QColor(0x35, 0x35, 0x35) << QColor(0x93, 0x93, 0xff);
    QTest::newRow("Breeze's dark face") << QColor(0x31, 0x36, 0x3b) << QColor(0x93, 0x93, 0xff);
    QTest::newRow("black") << QColor(Qt::black) << QColor(0x5f, 0x5f, 0xff);
    QTest::newRow("a dark blue face") << QColor(0, 0, 0x40) << QColor(0x65, 0x65, 0xff);
    // The navy reaches only about 4.05 on this grey and white only about 3.95, so no lighter shade
    // can get to 4.5. Black reaches about 5.3, so the way to a legible title is down.
    QTest::newRow("mid grey, where the navy needs darkening")
        << QColor(0x80, 0x80, 0x80) << QColor(0, 0, 0x62);
}

// The layout's navy where it can be read; elsewhere the same hue, legible, and no further from
// the navy than that takes.
void TestWindow::titleColour() {
    QFETCH(QColor, face);
    QFETCH(QColor, title);
    QCOMPARE(TitleColour(face), title);
}

// Every grey face and every face of one strong channel: the navy stays exactly where it can be
// read.
void TestWindow::titleNavyWhereverLegible() {
    const QColor navy(0, 0, 128);
    // Runs 1024 faces and checks both directions: the navy must be kept wherever it reaches
    // LegibleContrast, and must be given up wherever it does not.
    for (int level = 0; level < 256; ++level)
        for (const QColor& face : {QColor(level, level, level), QColor(level, 0, 0),
                                   QColor(0, level, 0), QColor(0, 0, level)})
            QVERIFY2((TitleColour(face) == navy) == (ContrastRatio(navy, face) >= LegibleContrast),
                     qPrintable(face.name()));
}

void TestWindow::titleReadableOnDarkFace() {
    const QPalette before = QApplication::palette();
    // Declared before darkForm, so the form is destroyed first and the old palette comes back
    // after it.
    const auto restore = qScopeGuard([&] { QApplication::setPalette(before); });
    QPalette dark = before;
    for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Button, QPalette::Base})
        dark.setColor(role, QColor(0x35, 0x35, 0x35));
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        dark.setColor(role, Qt::white);
    QApplication::setPalette(dark);

    // Built here and not taken from init, because the colours have to be in force when the form is
    // made.
    TForm1 darkForm(0, 0);
    const QColor face = darkForm.palette().color(QPalette::Window);
    // Makes sure the form really has the dark face; otherwise the contrast below would be measured
    // against something else.
    QCOMPARE(face, QColor(0x35, 0x35, 0x35));
    const QColor title = Control<QLabel>(darkForm, "Label3")->palette().color(QPalette::WindowText);
    QVERIFY2(ContrastRatio(title, face) >= 4.5,
             qPrintable(title.name() + QStringLiteral(" on ") + face.name()));
    // 240 degrees is the navy's hue: the title may get lighter but must stay blue.
    QCOMPARE(title.toHsl().hslHue(), 240);
    // And it is painted so: the title's text holds that colour.
    const QImage look = Control<QLabel>(darkForm, "Label3")->grab().toImage();
    // Smoothed letter edges blend into the face, so a single pixel of the exact colour is enough,
    // and the search stops there.
    bool found = false;
    for (int y = 0; y < look.height() && !found; ++y)
        for (int x = 0; x < look.width() && !found; ++x)
            found = look.pixelColor(x, y) == title;
    QVERIFY2(found, "the title is not drawn in its colour");
}

// Widgets need a QApplication, which this main creates before any test runs.
QTEST_MAIN(TestWindow)
#include "tst_window.moc"
