// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QTimer>

#include <deque>
#include <functional>

class QDialog;

// Closes every modal window that opens while it lives, so no test waits for a person. Message
// boxes are closed with OK and kept; any other dialog goes to the next queued action, or is
// rejected when none is queued.
class ModalWatcher : public QObject {
    Q_OBJECT

public:
    struct Box {
        QString title;
        QString text;
        QMessageBox::Icon icon;
    };

    ModalWatcher();

    void onNextDialog(std::function<void(QDialog*)> action);
    // Keeps message boxes open until released, for tests of what happens while one is open.
    void holdMessageBoxes(bool hold) { hold_ = hold; }

    QList<Box> boxes;
    QStringList texts() const;
    int dialogsSeen = 0;

    // Types `path` into an open file dialog and confirms it.
    static void ChooseFile(QDialog* dialog, const QString& path);
    // Types `text` into the open one-line input dialog and confirms it.
    static void TypeAndConfirm(QDialog* dialog, const QString& text);

private:
    void poll();

    QTimer timer_;
    std::deque<std::function<void(QDialog*)>> actions_;
    bool hold_ = false;
};
