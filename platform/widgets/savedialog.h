// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class QWidget;

// A save-file dialog with no file types, no default extension and no question before a file is
// replaced; it starts at the path chosen the last time.
class SaveDialog {
public:
    explicit SaveDialog(QWidget* owner)
        : owner_(owner) {}

    // True when the player confirmed; FileName then holds the full path, as chosen.
    bool Execute();
    QString FileName;

private:
    QWidget* owner_;
};
