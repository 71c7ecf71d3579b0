// SPDX-License-Identifier: MIT
#pragma once

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

#include <memory>

#include "e2e/virtualdisplay.h"
#include "e2e/waiting.h"
#include "support/command.h"

// A window manager on a display of its own (openbox, as small desktops have): it keeps what a
// desktop keeps of its windows, such as which one has the keyboard and which asks for attention.
class WindowManager {
public:
    explicit WindowManager(const VirtualDisplay& display)
        : display_(display) {}
    ~WindowManager() { stop(); }
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    // Why there can be none here, or empty.
    static QString Missing() {
        for (const char* tool : {"openbox", "xmessage", "xprop"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                return QStringLiteral("%1 is not installed (openbox, x11-utils)")
                    .arg(QString::fromLatin1(tool));
        return {};
    }

    // Starts it and waits until it manages the display; empty on success.
    QString start() {
        if (!home_.isValid())
            return QStringLiteral("no home folder for the window manager");
        QProcessEnvironment environment = display_.environment();
        // Its settings and caches stay in a folder of the test's own.
        environment.insert(QStringLiteral("HOME"), home_.path());
        process_ = std::make_unique<QProcess>();
        if (const QString problem =
                StartQuietly(*process_, QStringLiteral("openbox"), {}, environment);
            !problem.isEmpty())
            return problem;
        return WaitUntilFine([&] {
            const CommandResult check =
                RunCommand(QStringLiteral("xprop"),
                           {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")},
                           20000, display_.environment());
            return check.output.contains("window id")
                       ? QString()
                       : QStringLiteral("openbox does not manage the display");
        });
    }

    void stop() { EndProcess(process_); }

private:
    const VirtualDisplay& display_;
    QTemporaryDir home_;
    std::unique_ptr<QProcess> process_;
};
