// SPDX-License-Identifier: MIT
#pragma once

#include <QDeadlineTimer>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>
#include <QTest>

#include <memory>

#include "support/command.h"

// An X display of its own (Xvfb), with a person's hands (xdotool, through XTEST) and eyes
// (ImageMagick's import). The server picks a free display number itself, so tests run side by
// side.
class VirtualDisplay {
public:
    VirtualDisplay() = default;
    ~VirtualDisplay() { stop(); }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // Empty on success, else why the display could not be had.
    QString start() {
        server_ = std::make_unique<QProcess>();
        server_->setProgram(QStringLiteral("Xvfb"));
        server_->setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"),
                               QStringLiteral("-screen"), QStringLiteral("0"),
                               QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                               QStringLiteral("tcp"),
                               // Keeps the keyboard map while no program is connected.
                               QStringLiteral("-noreset")});
        server_->setStandardInputFile(QProcess::nullDevice());
        server_->setStandardErrorFile(QProcess::nullDevice());
        DieWithParent(*server_);
        server_->start();
        if (!server_->waitForStarted(10000))
            return QStringLiteral("Xvfb did not start: ") + server_->errorString();
        // The number comes once the server accepts clients.
        const QDeadlineTimer deadline(20000);
        QByteArray number;
        while (!number.endsWith('\n') && !deadline.hasExpired() &&
               server_->state() == QProcess::Running) {
            server_->waitForReadyRead(200);
            number += server_->readAllStandardOutput();
        }
        bool isNumber = false;
        const int display = number.trimmed().toInt(&isNumber);
        if (!isNumber)
            return QStringLiteral("Xvfb gave no display number");
        name_ = QStringLiteral(":%1").arg(display);
        return {};
    }

    void stop() { EndProcess(server_); }

    // Keeps the screen as it was when the running test failed, as a PNG in the working folder
    // named after the test, its data row and `suffix`.
    void saveIfFailed(const QString& suffix = {}) const {
        if (!QTest::currentTestFailed())
            return;
        QString name = QString::fromLatin1(QTest::currentTestFunction());
        if (QTest::currentDataTag())
            name += QLatin1Char('-') + QString::fromLatin1(QTest::currentDataTag());
        screenshot().save(name.replace(QLatin1Char(' '), QLatin1Char('_')) + suffix +
                          QStringLiteral(".png"));
    }

    const QString& name() const { return name_; }
    qint64 pid() const { return server_ ? server_->processId() : 0; }

    QProcessEnvironment environment() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), name_);
        return environment;
    }

    // Empty on success.
    QString xdotool(const QStringList& arguments) const {
        return RunCommand(QStringLiteral("xdotool"), arguments, 60000, environment()).failure;
    }

    // Turns the wheel up `notches` times with Ctrl held, where the pointer is.
    QString ctrlWheelUp(int notches) const {
        return xdotool({QStringLiteral("keydown"), QStringLiteral("ctrl"), QStringLiteral("click"),
                        QStringLiteral("--repeat"), QString::number(notches), QStringLiteral("4"),
                        QStringLiteral("keyup"), QStringLiteral("ctrl")});
    }

    QString click(QPoint at, int button = 1) const {
        return xdotool({QStringLiteral("mousemove"), QString::number(at.x()),
                        QString::number(at.y()), QStringLiteral("click"), QString::number(button)});
    }

    QString clickRepeatedly(QPoint at, int times, int delayMs) const {
        return xdotool({QStringLiteral("mousemove"), QString::number(at.x()),
                        QString::number(at.y()), QStringLiteral("click"),
                        QStringLiteral("--repeat"), QString::number(times),
                        QStringLiteral("--delay"), QString::number(delayMs), QStringLiteral("1")});
    }

    QString moveTo(QPoint at) const {
        return xdotool(
            {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
    }

    // Gives every letter of `texts` that the keyboard lacks a key of its own, small letter
    // plain and capital with Shift. xdotool would otherwise remap a spare key for each such
    // letter while typing, and a program that reads the new map a moment late gets the wrong
    // letter or none. Keys that only start multimedia programs are taken for it.
    QString addKeysFor(const QString& texts) {
        QTemporaryFile keymap;
        if (!keymap.open())
            return QStringLiteral("no room for the keyboard map");
        const QString dumped = keymap.fileName();
        keymap.close();
        const CommandResult dump =
            RunCommand(QStringLiteral("xkbcomp"), {QStringLiteral("-xkb"), name_, dumped});
        QFile file(dumped);
        if (!dump.ok() || !file.open(QIODevice::ReadOnly))
            return QStringLiteral("cannot read the keyboard map: ") + dump.failure;
        QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        file.close();
        // Only keys with codes up to 255 can be pressed through the core protocol.
        QHash<QString, int> codes;
        const QRegularExpression code(QStringLiteral("^\\s*(<[^>]+>)\\s*=\\s*(\\d+);"));
        for (const QString& line : lines) {
            const QRegularExpressionMatch match = code.match(line);
            if (match.hasMatch())
                codes.insert(match.captured(1), match.captured(2).toInt());
        }
        const QRegularExpression spare(QStringLiteral(
            "^(\\s*key\\s+(<[^>]+>)\\s*)\\{\\s*\\[\\s*XF86\\w+\\s*\\]\\s*\\};\\s*$"));
        qsizetype next = 0;
        for (const QChar letter : texts) {
            const QChar small = letter.toLower();
            if (letter.unicode() < 128 || keys_.contains(small))
                continue;
            QRegularExpressionMatch match;
            for (; next < lines.size(); ++next) {
                match = spare.match(lines[next]);
                if (match.hasMatch() && codes.value(match.captured(2), 256) <= 255)
                    break;
            }
            if (next == lines.size())
                return QStringLiteral("no spare key left for ") + letter;
            lines[next] = match.captured(1) +
                          QStringLiteral("{ type= \"ALPHABETIC\", symbols[Group1]= [ %1, %2 ] };")
                              .arg(UnicodeKeysym(small), UnicodeKeysym(small.toUpper()));
            keys_.insert(small, UnicodeKeysym(small));
        }
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return QStringLiteral("cannot write the keyboard map");
        file.write(lines.join(QLatin1Char('\n')).toUtf8());
        file.close();
        return RunCommand(QStringLiteral("xkbcomp"), {dumped, name_}).failure;
    }

    // Types as a person would; letters given keys by addKeysFor go through those keys.
    QString type(const QString& text, int delayMs = 5) const {
        QString plain;
        QStringList keys;
        const auto flush = [&]() -> QString {
            QString problem;
            if (!plain.isEmpty())
                problem = xdotool({QStringLiteral("type"), QStringLiteral("--delay"),
                                   QString::number(delayMs), QStringLiteral("--"), plain});
            else if (!keys.isEmpty())
                problem = xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"),
                                              QString::number(delayMs)} +
                                  keys);
            plain.clear();
            keys.clear();
            return problem;
        };
        for (const QChar letter : text) {
            const QString key = keys_.value(letter.toLower());
            if (key.isEmpty()) {
                if (!keys.isEmpty() && !flush().isEmpty())
                    return QStringLiteral("typing failed");
                plain.append(letter);
            } else {
                if (!plain.isEmpty() && !flush().isEmpty())
                    return QStringLiteral("typing failed");
                keys.append(letter.isUpper() ? QStringLiteral("shift+") + key : key);
            }
        }
        return flush();
    }

    QString key(const QString& name) const { return xdotool({QStringLiteral("key"), name}); }

    // The whole screen; a null image when it could not be taken.
    QImage screenshot() const {
        const CommandResult shot =
            RunCommand(QStringLiteral("import"),
                       {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("ppm:-")},
                       20000, environment());
        QImage image;
        if (shot.ok())
            image.loadFromData(shot.output, "PPM");
        return image.convertToFormat(QImage::Format_RGB32);
    }

    QImage grab(const QRect& area) const { return screenshot().copy(area); }

    // The ids of the mapped windows whose title matches `title`.
    QStringList windowIds(const QString& title) const {
        const CommandResult found =
            RunCommand(QStringLiteral("xdotool"),
                       {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                        QStringLiteral("--name"), title},
                       20000, environment());
        QStringList ids;
        for (const QByteArray& id : found.output.split('\n'))
            if (!id.trimmed().isEmpty())
                ids.append(QString::fromLatin1(id.trimmed()));
        return ids;
    }

    // The window that has the keyboard, as the window manager says; empty without one.
    QString activeWindow() const {
        return QString::fromLatin1(RunCommand(QStringLiteral("xdotool"),
                                              {QStringLiteral("getactivewindow")}, 20000,
                                              environment())
                                       .output.trimmed());
    }

    // Asks the window manager to give `window` the keyboard, as a click on its task bar entry
    // would; empty once it has.
    QString activate(const QString& window) const {
        return xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
    }

    // A property of a window as xprop prints it, e.g. "_NET_WM_STATE(ATOM) = ..."; empty when
    // it could not be read.
    QString property(const QString& window, const QString& name) const {
        return QString::fromLatin1(RunCommand(QStringLiteral("xprop"),
                                              {QStringLiteral("-id"), window, name}, 20000,
                                              environment())
                                       .output.trimmed());
    }

    // The mapped windows whose title matches `title`, where they are on the screen. xwininfo
    // rather than xdotool, which counts a window manager's frame twice.
    QList<QRect> windows(const QString& title) const {
        QList<QRect> places;
        for (const QString& id : windowIds(title)) {
            const CommandResult info = RunCommand(
                QStringLiteral("xwininfo"), {QStringLiteral("-id"), id}, 20000, environment());
            QRect place;
            for (const QByteArray& line : info.output.split('\n')) {
                const QList<QByteArray> pair = line.split(':');
                if (pair.size() != 2)
                    continue;
                const QByteArray key = pair[0].trimmed();
                const int value = pair[1].trimmed().toInt();
                if (key == "Absolute upper-left X")
                    place.moveLeft(value);
                else if (key == "Absolute upper-left Y")
                    place.moveTop(value);
                else if (key == "Width")
                    place.setWidth(value);
                else if (key == "Height")
                    place.setHeight(value);
            }
            if (info.ok() && place.isValid())
                places.append(place);
        }
        return places;
    }

    // Waits until exactly `count` windows titled `title` are mapped; the last list seen.
    QList<QRect> waitForWindows(const QString& title, qsizetype count,
                                int timeoutMs = 15000) const {
        const QDeadlineTimer deadline(timeoutMs);
        QList<QRect> places = windows(title);
        while (places.size() != count && !deadline.hasExpired()) {
            QTest::qWait(100);
            places = windows(title);
        }
        return places;
    }

private:
    static QString UnicodeKeysym(QChar letter) {
        return QStringLiteral("U%1").arg(letter.unicode(), 4, 16, QLatin1Char('0')).toUpper();
    }

    std::unique_ptr<QProcess> server_;
    QString name_;
    QHash<QChar, QString> keys_;
};
