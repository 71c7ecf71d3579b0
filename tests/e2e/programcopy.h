// SPDX-License-Identifier: MIT
#pragma once

#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

#include <sys/resource.h>

#include "e2e/virtualdisplay.h"
#include "e2e/waiting.h"
#include "e2e/windowlayout.h"
#include "support/command.h"
#include "support/firstproblem.h"
#include "support/networknamespace.h"

// How many pixels of a picture pass a test.
template <typename Test> int CountPixels(const QImage& image, Test test) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += test(image.pixel(x, y)) ? 1 : 0;
    return count;
}

// The real program on one "computer": started in a network namespace, shown on a display of
// its own, from a working folder of its own, and driven only as a player would drive it.
class ProgramCopy {
public:
    ProgramCopy(const VirtualDisplay& display, const NetworkNamespace& network,
                const WindowLayout& layout)
        : display_(display)
        , network_(network)
        , layout_(layout) {}
    ~ProgramCopy() { stop(); }
    ProgramCopy(const ProgramCopy&) = delete;
    ProgramCopy& operator=(const ProgramCopy&) = delete;

    // Starts the program and waits for its window; empty on success.
    QString start() {
        stop();
        if (!folder_.isValid())
            return QStringLiteral("no working folder");
        QDir(folder_.path()).mkpath(QStringLiteral("runtime"));
        QFile::setPermissions(folder_.filePath(QStringLiteral("runtime")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                  QFileDevice::ExeOwner);
        // A home of its own, empty at start, where nothing is to be written; the folders the
        // desktop names inside a home follow it there.
        QDir(folder_.path()).mkpath(QStringLiteral("home"));
        QProcessEnvironment environment = display_.environment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"),
                           folder_.filePath(QStringLiteral("runtime")));
        // Never the computer's own system bus, whose responder would announce the copy on the
        // real LAN: a bus of the test's, or one that is not there.
        environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"),
                           systemBus_.isEmpty() ? QStringLiteral("unix:path=") +
                                                      folder_.filePath(QStringLiteral("no-bus"))
                                                : systemBus_);
        environment.insert(QStringLiteral("HOME"), home());
        for (const char* inHome :
             {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
            environment.remove(QString::fromLatin1(inHome));
        // Pointer shapes that carry their names, as a desktop's theme gives them.
        environment.insert(QStringLiteral("XCURSOR_THEME"), QStringLiteral("Adwaita"));
        for (const QString& name : extra_.keys())
            environment.insert(name, extra_.value(name));
        process_ = std::make_unique<QProcess>();
        process_->setProgram(QStringLiteral("ip"));
        process_->setArguments({QStringLiteral("netns"), QStringLiteral("exec"), network_.name(),
                                QStringLiteral(TAVLINOR_BINARY)});
        process_->setProcessEnvironment(environment);
        process_->setWorkingDirectory(folder_.path());
        process_->setStandardInputFile(QProcess::nullDevice());
        process_->setStandardOutputFile(folder_.filePath(QStringLiteral("output.txt")));
        process_->setStandardErrorFile(folder_.filePath(QStringLiteral("output.txt")),
                                       QIODevice::Append);
        DieWithParent(*process_, openFiles_);
        process_->start();
        if (!process_->waitForStarted(10000))
            return QStringLiteral("the program did not start: ") + process_->errorString();
        const QList<QRect> windows = display_.waitForWindows(MainTitle(), 1, 30000);
        if (windows.size() != 1) {
            // A box at start-up holds the window back, e.g. when port 1024 is taken.
            const QString box = boxes().isEmpty() ? QString() : QStringLiteral(" (a box is open)");
            return QStringLiteral("the program's window did not open%1: %2").arg(box, output());
        }
        origin_ = windows.first().topLeft();
        // Mapped is not yet painted: on a busy machine the first paint comes later, and a test
        // that keeps what the status bar shows at the start must keep it painted.
        QImage last;
        return WaitUntilFine(
            [&] {
                const QImage shown = statusBar();
                const QRgb first = shown.isNull() ? 0 : shown.pixel(0, 0);
                const bool painted =
                    CountPixels(shown, [first](QRgb pixel) { return pixel != first; }) > 0;
                const bool still = shown == last;
                last = shown;
                return painted && still ? QString()
                                        : QStringLiteral("the program's window was never painted");
            },
            30000);
    }

    // Ends the program the way a peer that goes away would: its connections close with it.
    void stop() { EndProcess(process_); }

    bool running() const { return process_ && process_->state() == QProcess::Running; }
    // `ip netns exec` becomes the program itself, so this is the program's.
    qint64 pid() const { return process_ ? process_->processId() : 0; }
    // The system bus the next start() gives the program; by default none.
    void setSystemBus(const QString& address) { systemBus_ = address; }
    // A variable of the next start()'s environment, over what it would have otherwise.
    void setEnvironment(const QString& name, const QString& value) { extra_.insert(name, value); }
    // The limit of open files the next start() gives the program, as a desktop session would.
    void setOpenFileLimit(rlim_t soft, rlim_t hard) { openFiles_ = {soft, hard}; }
    QString output() const {
        QFile file(folder_.filePath(QStringLiteral("output.txt")));
        return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
    }
    QString filePath(const QString& name) const { return folder_.filePath(name); }
    // The program's home.
    QString home() const { return folder_.filePath(QStringLiteral("home")); }
    const VirtualDisplay& display() const { return display_; }

    // The X window of the main window; empty when none is shown.
    QString windowId() const { return display_.windowIds(MainTitle()).value(0); }

    // A control's rectangle on the screen.
    QRect place(const QString& control) const {
        return layout_.control(control).translated(origin_);
    }
    QString click(const QString& control, int button = 1) const {
        return display_.click(place(control).center(), button);
    }
    QString clickRepeatedly(const QString& control, int times, int delayMs) const {
        return display_.clickRepeatedly(place(control).center(), times, delayMs);
    }
    QPoint cellCentre(int x, int y) const {
        return place(QStringLiteral("Image1")).topLeft() +
               QPoint(14 * (x - 1) + 7, 14 * (y - 1) + 7);
    }
    QString clickCell(int x, int y) const { return display_.click(cellCentre(x, y)); }

    // The part of the board picture that the hover label lies over, in picture pixels.
    QRect underHoverLabel() const {
        const QRect board = place(QStringLiteral("Image1"));
        QRect label = place(QStringLiteral("Label8"));
        label.setRight(board.right());
        return label.translated(-board.topLeft());
    }

    // What covers the board picture on screen now: the hover label and any open box.
    QList<QRect> coveringBoard() const {
        const QPoint board = place(QStringLiteral("Image1")).topLeft();
        QList<QRect> covering{underHoverLabel()};
        for (const QRect& box : boxes())
            covering.append(box.translated(-board));
        return covering;
    }

    QImage shot(const QString& control) const { return display_.grab(place(control)); }
    QImage board() const { return shot(QStringLiteral("Image1")); }
    QImage statusBar() const { return shot(QStringLiteral("StatusBar1")); }

    // Types into a field of the main window after clicking it, as a player would.
    QString typeInto(const QString& control, const QString& text, int delayMs = 5) const {
        const QString clicked = click(control);
        return clicked.isEmpty() ? display_.type(text, delayMs) : clicked;
    }

    // Replaces the player's name, as a player would: select all, delete, type.
    QString setName(const QString& name) const {
        return FirstProblem({[&] { return click(QStringLiteral("Edit2")); },
                             [&] { return display_.key(QStringLiteral("ctrl+a")); },
                             [&] { return display_.key(QStringLiteral("BackSpace")); },
                             [&] {
                                 return name.isEmpty() ? QString() : display_.type(name);
                             }});
    }

    // Waits for a dialog titled `title` and types `text` into the field that has the focus;
    // empty once typed.
    QString fillDialog(const QString& title, const QString& text) const {
        const QList<QRect> dialogs = display_.waitForWindows(title, 1);
        if (dialogs.size() != 1)
            return QStringLiteral("no dialog \"%1\" opened").arg(title);
        // Keys follow the pointer while the program has not taken the focus itself.
        return FirstProblem({[&] { return display_.moveTo(dialogs.first().center()); },
                             [&] {
                                 return text.isEmpty() ? QString() : display_.type(text);
                             }});
    }
    // Confirms the dialog titled `title` that fillDialog() filled; empty once it has gone.
    QString confirmDialog(const QString& title) const {
        if (const QString pressed = display_.key(QStringLiteral("Return")); !pressed.isEmpty())
            return pressed;
        if (!display_.waitForWindows(title, 0).isEmpty())
            return QStringLiteral("the dialog \"%1\" stayed open").arg(title);
        return {};
    }
    // Waits for a dialog titled `title`, types `text` into the field that has the focus and
    // confirms with Return; empty once the dialog has gone.
    QString answerDialog(const QString& title, const QString& text) const {
        const QString filled = fillDialog(title, text);
        return filled.isEmpty() ? confirmDialog(title) : filled;
    }

    // Saves the chat through its "Сохранить" under `name` in the working folder and gives back
    // what the file holds; a text saying so when that failed.
    QByteArray saveChat(const QString& name) const {
        const QString path = filePath(name);
        if (!click(QStringLiteral("Button6")).isEmpty() ||
            !answerDialog(QStringLiteral("^Save As$"), path).isEmpty())
            return QByteArray("the chat could not be saved");
        // The file is written aside and renamed into place: once it is there, it is whole.
        WaitUntilFine(
            [&] { return QFile::exists(path) ? QString() : QStringLiteral("not saved yet"); });
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("no file");
    }

    // Boxes titled "Tavlinor" now open.
    QList<QRect> boxes() const { return display_.windows(BoxTitle()); }
    // Waits for `count` boxes titled "Tavlinor" to be open.
    QList<QRect> waitForBoxes(qsizetype count, int timeoutMs = 15000) const {
        return display_.waitForWindows(BoxTitle(), count, timeoutMs);
    }
    // An error box carries the stop sign, a red disc; a plain message has no icon at all. A box
    // is mapped before it is painted, and until then shows what lay beneath it: an error box
    // counts once its disc has shown, a plain one once its text is drawn and no disc is there.
    bool showsStopSign(const QRect& box) const {
        const auto red = [](QRgb pixel) {
            return qRed(pixel) > 180 && qGreen(pixel) < 70 && qBlue(pixel) < 70;
        };
        return WaitUntilFine([&] {
                   return CountPixels(display_.grab(box), red) > 40 ? QString()
                                                                    : QStringLiteral("no disc");
               })
            .isEmpty();
    }
    bool showsPlainMessage(const QRect& box) const {
        QImage look;
        static_cast<void>(WaitUntilFine([&] {
            look = display_.grab(box);
            return CountPixels(look, [](QRgb pixel) { return qGray(pixel) < 80; }) > 20
                       ? QString()
                       : QStringLiteral("the box is not painted yet");
        }));
        return !HasStopSign(look);
    }

    // Closes the box at `where` with a key press; empty once it has gone, even when the next
    // box, one that waited for it, has opened already.
    QString closeBox(const QRect& where) const {
        const QStringList before = display_.windowIds(BoxTitle());
        const QString pressed = FirstProblem({[&] { return display_.moveTo(where.center()); },
                                              [&] {
                                                  return display_.key(QStringLiteral("Return"));
                                              }});
        if (!pressed.isEmpty())
            return pressed;
        return WaitUntilFine([&] {
            const QStringList now = display_.windowIds(BoxTitle());
            for (const QString& id : before)
                if (!now.contains(id))
                    return QString();
            return QStringLiteral("the box did not close on Return");
        });
    }

    static bool HasStopSign(const QImage& look) {
        return CountPixels(look, [](QRgb pixel) {
                   return qRed(pixel) > 180 && qGreen(pixel) < 70 && qBlue(pixel) < 70;
               }) > 40;
    }

    static QString MainTitle() { return QStringLiteral("^Tavlinor - "); }
    static QString BoxTitle() { return QStringLiteral("^Tavlinor$"); }

private:
    const VirtualDisplay& display_;
    const NetworkNamespace& network_;
    const WindowLayout& layout_;
    QTemporaryDir folder_;
    std::unique_ptr<QProcess> process_;
    std::optional<rlimit> openFiles_;
    QString systemBus_;
    QProcessEnvironment extra_;
    QPoint origin_;
};
