// SPDX-License-Identifier: MIT
#include "support/modalwatcher.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>

// Answers modal windows from a 5 ms timer, which keeps firing inside a dialog's own event loop, so
// code blocked there is released without the test's help. Each tick looks at the active modal
// window alone: a message box is recorded in `boxes` and closed, another dialog gets the oldest
// entry of `actions_`. Actions therefore have to be queued before the click that opens their
// dialog.
ModalWatcher::ModalWatcher() {
    connect(&timer_, &QTimer::timeout, this, &ModalWatcher::poll);
    timer_.start(5);
}

void ModalWatcher::onNextDialog(std::function<void(QDialog*)> action) {
    actions_.push_back(std::move(action));
}

QStringList ModalWatcher::texts() const {
    QStringList result;
    for (const Box& box : boxes)
        result.append(box.text);
    return result;
}

void ModalWatcher::poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible())
        return;
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        if (hold_)
            return;
        boxes.append({box->windowTitle(), box->text(), box->icon()});
        box->done(QMessageBox::Ok);
        return;
    }
    if (auto* dialog = qobject_cast<QDialog*>(modal)) {
        ++dialogsSeen;
        if (actions_.empty()) {
            dialog->reject();
            return;
        }
        // Taken off the queue before it runs, so an action can queue a further one for the same
        // dialog and leave it open until the next tick.
        const auto action = std::move(actions_.front());
        actions_.pop_front();
        action(dialog);
    }
}

void ModalWatcher::ChooseFile(QDialog* dialog, const QString& path) {
    auto* files = qobject_cast<QFileDialog*>(dialog);
    if (!files) {
        dialog->reject();
        return;
    }
    files->selectFile(path);
    // selectFile leaves the name field alone once it has the focus, as it soon does.
    if (auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        name->setText(path);
    QMetaObject::invokeMethod(files, "accept");
}

void ModalWatcher::TypeAndConfirm(QDialog* dialog, const QString& text) {
    if (auto* field = dialog->findChild<QLineEdit*>())
        field->setText(text);
    dialog->accept();
}
