// SPDX-License-Identifier: MIT
#include "platform/widgets/countlabel.h"

#include <QEvent>
#include <QPainter>

CountLabel::CountLabel(QWidget* parent)
    : QLabel(parent) {
    setAutoFillBackground(true);
}

void CountLabel::paintEvent(QPaintEvent* event) {
    // Only plain text on its own background is kept whole.
    if (textFormat() != Qt::PlainText || !autoFillBackground()) {
        QLabel::paintEvent(event);
        return;
    }
    auto kept = drawn_.find(text());
    // A text keeps the size it was drawn at; the label may since have been sized for another.
    if (kept == drawn_.end() || kept->deviceIndependentSize() != QSizeF(size())) {
        if (drawn_.size() >= Kept)
            drawn_.clear();
        kept = drawn_.insert(text(), Draw());
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, *kept);
}

QPixmap CountLabel::Draw() {
    // By a label like this one that is never shown: a widget cannot be drawn into a picture
    // while it is painting itself.
    if (!twin_)
        twin_ = std::make_unique<QLabel>();
    QLabel& twin = *twin_;
    twin.setStyle(style());
    twin.setFont(font());
    twin.setPalette(palette());
    twin.setEnabled(isEnabled());
    twin.setLayoutDirection(layoutDirection());
    twin.setBackgroundRole(backgroundRole());
    twin.setForegroundRole(foregroundRole());
    twin.setAutoFillBackground(true);
    twin.setFrameStyle(frameStyle());
    twin.setLineWidth(lineWidth());
    twin.setMidLineWidth(midLineWidth());
    twin.setContentsMargins(contentsMargins());
    twin.setMargin(margin());
    twin.setIndent(indent());
    twin.setAlignment(alignment());
    twin.setTextFormat(Qt::PlainText);
    twin.setText(text());
    twin.resize(size());
    const qreal ratio = devicePixelRatioF();
    QPixmap pixels(size() * ratio);
    pixels.setDevicePixelRatio(ratio);
    twin.render(&pixels, QPoint(), QRegion(), DrawWindowBackground);
    return pixels;
}

void CountLabel::changeEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
    case QEvent::EnabledChange:
    case QEvent::LayoutDirectionChange:
        drawn_.clear();
        break;
    default:
        break;
    }
    QLabel::changeEvent(event);
}
