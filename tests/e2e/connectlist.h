// SPDX-License-Identifier: MIT
#pragma once

#include <QImage>
#include <QRect>
#include <QString>

#include "e2e/programcopy.h"
#include "e2e/waiting.h"

// The Connect dialog's list of found computers, read from the screen as a player sees it.
class ConnectList {
public:
    static QString Title() { return QStringLiteral("^Computer to connect to$"); }

    // More dark pixels than a text cursor has, fewer than a name.
    static constexpr int NameWriting = 40;

    // The writing in the left half of the Connect dialog, where the prompt and the start of the
    // field are; the right half holds the list's arrow while there is a list, and the buttons.
    static int FieldWriting(const ProgramCopy& copy, const QRect& dialog) {
        QRect left = dialog;
        left.setWidth(dialog.width() / 2);
        return Writing(copy.display().grab(left));
    }

    // Opens the Connect dialog on `copy`; empty once it is open with the pointer over it.
    static QString Open(const ProgramCopy& copy, QRect& dialog) {
        const QImage beneath = copy.display().screenshot();
        if (const QString clicked = copy.click(QStringLiteral("Button3")); !clicked.isEmpty())
            return clicked;
        const QList<QRect> open = copy.display().waitForWindows(Title(), 1);
        if (open.size() != 1)
            return QStringLiteral("the Connect dialog did not open");
        dialog = open.first();
        // Mapped before it is painted, it shows what lay beneath it until then.
        QRect left = dialog;
        left.setWidth(dialog.width() / 2);
        const QString painted = WaitUntilFine([&] {
            const QImage now = copy.display().grab(left);
            return now != beneath.copy(left) && now == copy.display().grab(left)
                       ? QString()
                       : QStringLiteral("the Connect dialog is not painted");
        });
        if (!painted.isEmpty())
            return painted;
        // Keys follow the pointer while the program has not taken the focus itself.
        return copy.display().moveTo(dialog.center());
    }

    // In the open dialog: whether Down puts a name in its field, which held `empty` writing
    // when it was empty.
    static QString DownPutsName(const ProgramCopy& copy, const QRect& dialog, int empty, int waitMs,
                                bool& named) {
        if (const QString pressed = copy.display().key(QStringLiteral("Down")); !pressed.isEmpty())
            return pressed;
        // The name is drawn when it is drawn; what has not come within the wait counts as absent.
        named = WaitUntilFine(
                    [&] {
                        return FieldWriting(copy, dialog) > empty + NameWriting
                                   ? QString()
                                   : QStringLiteral("no name");
                    },
                    waitMs)
                    .isEmpty();
        return {};
    }

private:
    // How much is written in a picture: its dark pixels.
    static int Writing(const QImage& picture) {
        int count = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                count += qGray(picture.pixel(x, y)) < 100 ? 1 : 0;
        return count;
    }
};
