#include "platform/messagebox.h"

#include <QMessageBox>
#include <QScopeGuard>
#include <QStringList>

namespace {

// A box is modal but its nested loop goes on handling the network: a peer repeating what opened
// it would otherwise stack one box on another, each wanting its own OK. While one is open, the
// same box again is taken as seen; whatever else the message does is done as before.
void ShowBox(QMessageBox::Icon icon, const QString& text) {
    static QStringList open;
    const QString key = QString::number(icon) + QLatin1Char(' ') + text;
    if (open.contains(key))
        return;
    open.append(key);
    const auto closed = qScopeGuard([&key] { open.removeOne(key); });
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
