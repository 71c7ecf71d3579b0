#include "platform/messagebox.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QScopeGuard>
#include <QSpacerItem>
#include <QStringList>

namespace {

// A window manager draws the caption beside its buttons, often larger and bold: a box only as
// wide as a short text leaves "Tavlinor" cut short or hidden. Room for the caption at half as
// large again, bold, and for five buttons of two lines' width each.
void MakeRoomForCaption(QMessageBox& box) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid)
        return;
    QFont titleFont = box.font();
    titleFont.setBold(true);
    if (titleFont.pointSizeF() > 0)
        titleFont.setPointSizeF(titleFont.pointSizeF() * 1.5);
    else
        titleFont.setPixelSize(titleFont.pixelSize() * 3 / 2);
    const int width = QFontMetrics(titleFont).horizontalAdvance(box.windowTitle()) +
                      10 * QFontMetrics(box.font()).height();
    const QMargins margins = grid->contentsMargins();
    grid->addItem(new QSpacerItem(width - margins.left() - margins.right(), 0), grid->rowCount(), 0,
                  1, grid->columnCount());
}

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
    MakeRoomForCaption(box);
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
