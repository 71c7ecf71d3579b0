/*
 * Builds a small modal dialog, runs it in a nested event loop and hands the text back through
 * `value` when it is accepted.
 */
#include "platform/inputquery.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QVBoxLayout>

namespace {

constexpr int MaxInputLength = 255;

} // namespace

bool InputQuery(const QString& caption, const QString& prompt, QString& value) {
    QDialog dialog(QApplication::activeWindow());
    dialog.setWindowTitle(caption);
    dialog.setObjectName(QStringLiteral("InputQuery"));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(prompt, &dialog));
    auto* field = new QLineEdit(value, &dialog);
    // A prefilled value over the limit is cut here too, so OK without typing returns the shortened
    // text.
    field->setMaxLength(MaxInputLength);
    field->selectAll();
    layout->addWidget(field);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog.setMinimumWidth(280);
    // The size has to be settled before the move, which centres by the dialog's own rectangle.
    dialog.adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        dialog.move(screen->availableGeometry().center() - dialog.rect().center());
    if (dialog.exec() != QDialog::Accepted)
        return false;
    value = field->text();
    return true;
}
