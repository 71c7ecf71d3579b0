#include "platform/messagebox.h"

#include <QMessageBox>

namespace {

void ShowBox(QMessageBox::Icon icon, const QString& text) {
    // No owner: the box is centred on the screen, not on the window.
    QMessageBox box(icon, QString::fromUtf16(AppTitle), text, QMessageBox::Ok);
    box.exec();
}

} // namespace

void ShowMessage(const QString& text) {
    ShowBox(QMessageBox::NoIcon, text);
}

void ShowErrorBox(const QString& message) {
    ShowBox(QMessageBox::Critical, WithFullStop(message));
}

QString WithFullStop(const QString& message) {
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}
