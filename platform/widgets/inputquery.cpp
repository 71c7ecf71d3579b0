// SPDX-License-Identifier: MIT
#include "platform/widgets/inputquery.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// Runs a modal dialog around one text field and writes the caller's string only on acceptance.
// InputQuery builds the dialog on the stack and QueryField adds the field to its layout. Given a
// model, QueryField answers its signals while the dialog runs: each change goes through keep,
// which saves the field's state, alters the combo box, picks the widget to show and puts the state
// back. Combo item n stands for model row n, so the changes are mirrored in row order.
constexpr int MaxInputLength = 255;

QString Text(const QAbstractItemModel* model, int row) {
    return model->index(row, 0).data().toString();
}

QStringList Texts(const QAbstractItemModel* model) {
    QStringList texts;
    if (model)
        for (int row = 0; row < model->rowCount(); ++row)
            texts.append(Text(model, row));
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
        // The limit cuts text already in the field, 300 characters to 255, and cutting drops a
        // selection, so it is set before selecting.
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
        // The same limit as the plain field, so that text passing between the two is not cut.
        combo_->lineEdit()->setMaxLength(MaxInputLength);
        combo_->hide();
        layout.addWidget(combo_);
        const auto follow = [this, choices] {
            keep([&] {
                combo_->clear();
                combo_->addItems(Texts(choices));
            });
        };
        // Row by row, so that the open list keeps its highlighted row and where it is scrolled.
        QObject::connect(choices, &QAbstractItemModel::modelReset, &dialog, follow);
        QObject::connect(choices, &QAbstractItemModel::rowsInserted, &dialog,
                         [this, choices](const QModelIndex&, int first, int last) {
                             keep([&] {
                                 // Ascending, so that each item lands at its model row: item 3
                                 // goes in once item 2 is there.
                                 for (int row = first; row <= last; ++row)
                                     combo_->insertItem(row, Text(choices, row));
                             });
                         });
        QObject::connect(choices, &QAbstractItemModel::rowsRemoved, &dialog,
                         [this](const QModelIndex&, int first, int last) {
                             keep([&] {
                                 // From the last row back, so that a removal does not shift those
                                 // still to go: rows 2 to 4 go as 4, 3, 2.
                                 for (int row = last; row >= first; --row)
                                     combo_->removeItem(row);
                             });
                         });
        QObject::connect(choices, &QAbstractItemModel::rowsMoved, &dialog, follow);
        QObject::connect(choices, &QAbstractItemModel::dataChanged, &dialog,
                         [this, choices](const QModelIndex& from, const QModelIndex& to) {
                             keep([&] {
                                 for (int row = from.row(); row <= to.row(); ++row)
                                     combo_->setItemText(row, Text(choices, row));
                             });
                         });
        // The first fill: if the model has rows already, the plain field is hidden before the
        // dialog is ever shown.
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
    // Asks isHidden, not isVisible: before the dialog is shown and after it closes, neither field
    // is visible, yet the one in use is still not hidden.
    QLineEdit* line() const { return combo_ && !combo_->isHidden() ? combo_->lineEdit() : plain_; }

    // Changes the combo box's items, the field and its focus kept as they were.
    template <typename Change> void keep(Change change) {
        // Saved before the change, which can overwrite the combo box's edit text; hiding a focused
        // field would also move the focus.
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
            change();
            // Down goes on from the name in the field; the open list keeps its own row.
            if (!combo_->view()->isVisible())
                combo_->setCurrentIndex(
                    combo_->findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive));
        }
        // Just one of the two is left unhidden, so line() below may give another widget than
        // `from`.
        const bool none = combo_->count() == 0;
        if (none && combo_->view()->isVisible())
            combo_->hidePopup();
        combo_->setHidden(none);
        plain_->setHidden(!none);
        QLineEdit* const to = line();
        to->setText(text);
        // A cursor at the start means a selection made backwards: start 1, length 2 and cursor 1
        // become setSelection(3, -2), which leaves the cursor at 1 again.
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
    QComboBox* combo_ = nullptr;
};

} // namespace

bool InputQuery(const QString& caption, const QString& prompt, QString& value,
                const QAbstractItemModel* choices) {
    // The parent is null when no window is active. The widgets made below are the dialog's
    // children and go with it on either return.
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
    // Sized before the move, as centring subtracts the middle of the dialog's own rectangle.
    dialog.adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        dialog.move(screen->availableGeometry().center() - dialog.rect().center());
    field.takeFocus();
    if (dialog.exec() != QDialog::Accepted)
        return false;
    value = field.text();
    return true;
}
