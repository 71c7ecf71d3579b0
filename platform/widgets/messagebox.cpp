// SPDX-License-Identifier: MIT
#include "platform/widgets/messagebox.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>
#include <QTimer>

#include <algorithm>
#include <deque>
#include <optional>

#include "platform/base/modalscope.h"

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

struct Box {
    QMessageBox::Icon icon;
    QString text;
    // The window it tells, compared only: a repeat is one for the same window.
    const QObject* window = nullptr;

    bool operator==(const Box&) const = default;
};

// A box is modal but its nested loop goes on handling the network, and what is handled there
// may want a box of its own. None opens inside another: it waits until the open one is closed,
// and opens from the event loop, not from inside the handler that was waiting for that one. The
// open box and those waiting are each shown once, however often they are asked for. At most
// this many wait; further ones are dropped, since a peer sending a storm of different faults
// tells the player nothing more by the hundredth, and a few presses must clear the screen.
constexpr std::size_t MostWaiting = 3;

std::optional<Box> open;
std::deque<Box> waiting;

void ShowWaiting();

void Show(const Box& box) {
    if (open) {
        if (*open != box && std::find(waiting.begin(), waiting.end(), box) == waiting.end() &&
            waiting.size() < MostWaiting)
            waiting.push_back(box);
        return;
    }
    open = box;
    {
        // No owner: the box is centred on the screen, not on the window.
        QMessageBox shown(box.icon, QString::fromUtf16(AppTitle), box.text, QMessageBox::Ok);
        MakeRoomForCaption(shown);
        const ModalScope loop;
        shown.exec();
    }
    open.reset();
    if (!waiting.empty())
        QTimer::singleShot(0, QCoreApplication::instance(), &ShowWaiting);
}

void ShowWaiting() {
    if (open || waiting.empty())
        return;
    const Box next = waiting.front();
    waiting.pop_front();
    Show(next);
}

} // namespace

void ShowMessage(const QString& text, const QObject* window) {
    Show({QMessageBox::NoIcon, text, window});
}

void ShowErrorBox(const QString& message) {
    Show({QMessageBox::Critical, WithFullStop(message)});
}

QString WithFullStop(const QString& message) {
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}
