// SPDX-License-Identifier: MIT
#include "platform/widgets/inputquery.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// Set on both fields alike, so text handed from one to the other is not cut; a longer prefilled
// value is cut to this length.
constexpr int MaxInputLength = 255;

// Takes column 0 in row order; no model gives an empty list.
QStringList Texts(const QAbstractItemModel* model) {
    QStringList texts;
    if (model)
        for (int row = 0; row < model->rowCount(); ++row)
            texts.append(model->index(row, 0).data().toString());
    return texts;
}

// The dialog's text field: a plain line while there is nothing to offer, an editable combo box
// while there is. Whichever shows, the other takes over its text, cursor, selection and focus.
class QueryField {
public:
    QueryField(QDialog& dialog, QVBoxLayout& layout, const QString& value,
               const QAbstractItemModel* choices)
        : dialog_(dialog)
        , plain_(new QLineEdit(value, &dialog)) {
        plain_->setMaxLength(MaxInputLength);
        plain_->selectAll();
        layout.addWidget(plain_);
        if (!choices)
            return;
        combo_ = new QComboBox(&dialog);
        combo_->setEditable(true);
        // Typing stays as in the plain field: nothing completed, nothing added to the list.
        combo_->setCompleter(nullptr);
        combo_->setInsertPolicy(QComboBox::NoInsert);
        combo_->lineEdit()->setMaxLength(MaxInputLength);
        // Hidden before the first follow(), so that line() is still the plain field and its
        // prefilled text and selection are what gets carried over.
        combo_->hide();
        layout.addWidget(combo_);
        const auto follow = [this, choices] {
            show(Texts(choices));
        };
        // The lambda holds `this`, and the dialog as context ends the connections: the field must
        // stay alive as long as the dialog can hear the model.
        QObject::connect(choices, &QAbstractItemModel::modelReset, &dialog, follow);
        QObject::connect(choices, &QAbstractItemModel::rowsInserted, &dialog, follow);
        QObject::connect(choices, &QAbstractItemModel::rowsRemoved, &dialog, follow);
        QObject::connect(choices, &QAbstractItemModel::dataChanged, &dialog, follow);
        follow();
    }

    QString text() const { return line()->text(); }
    void takeFocus() const {
        if (combo_ && !combo_->isHidden())
            combo_->setFocus();
        else
            plain_->setFocus();
    }

private:
    // Asks isHidden(), not isVisible(): the choice between the two must hold before the dialog is
    // shown and after it has closed, when neither is visible.
    QLineEdit* line() const { return combo_ && !combo_->isHidden() ? combo_->lineEdit() : plain_; }

    // Everything is read from the old field first, because refilling the combo box changes its
    // text and hiding a focused field moves the focus on.
    void show(const QStringList& choices) {
        QLineEdit* const from = line();
        const QString text = from->text();
        const int cursor = from->cursorPosition();
        const int start = from->selectionStart();
        const int length = from->selectionLength();
        // The dialog's own focus, whether or not the dialog is the active window now.
        const QWidget* const focus = dialog_.focusWidget();
        const bool focused = focus == from || focus == combo_ || focus == plain_;
        {
            const QSignalBlocker quiet(combo_);
            combo_->clear();
            combo_->addItems(choices);
            // Down goes on from the name in the field.
            combo_->setCurrentIndex(choices.indexOf(text));
        }
        combo_->setHidden(choices.isEmpty());
        plain_->setHidden(!choices.isEmpty());
        QLineEdit* const to = line();
        // Needed even when the combo box was showing: with "Be" typed and "Ben" offered, indexOf()
        // gives -1, which empties the edit. setText() also drops the selection and moves the
        // cursor, so those follow it.
        to->setText(text);
        // A cursor at the start means a selection made backwards. With start 1, length 2 and
        // cursor 1, setSelection(3, -2) selects the same characters and leaves the cursor at 1.
        if (length > 0 && cursor == start)
            to->setSelection(start + length, -length);
        else if (length > 0)
            to->setSelection(start, length);
        else
            to->setCursorPosition(cursor);
        if (focused)
            takeFocus();
        dialog_.adjustSize();
    }

    QDialog& dialog_;
    QLineEdit* plain_;
    // Null only when the caller gives no model; an empty model still gets a hidden box, ready for
    // rows that come later.
    QComboBox* combo_ = nullptr;
};

} // namespace

bool InputQuery(const QString& caption, const QString& prompt, QString& value,
                const QAbstractItemModel* choices) {
    QDialog dialog(QApplication::activeWindow());
    dialog.setWindowTitle(caption);
    dialog.setObjectName(QStringLiteral("InputQuery"));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(prompt, &dialog));
    QueryField field(dialog, *layout, value, choices);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog.setMinimumWidth(280);
    dialog.adjustSize();
    // Comes after adjustSize(), since the dialog's final size decides the offset: a 280 by 100
    // dialog on a 1920 by 1040 area at the origin moves to (820, 470).
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        dialog.move(screen->availableGeometry().center() - dialog.rect().center());
    field.takeFocus();
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Reached only on OK, so cancelling leaves the caller's value untouched.
    value = field.text();
    return true;
}
