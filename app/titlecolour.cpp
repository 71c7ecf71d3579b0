// SPDX-License-Identifier: MIT
#include "app/titlecolour.h"

#include <QPalette>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

double Linear(double channel) {
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double Luminance(const QColor& colour) {
    const QColor rgb = colour.toRgb();
    return 0.2126 * Linear(rgb.redF()) + 0.7152 * Linear(rgb.greenF()) +
           0.0722 * Linear(rgb.blueF());
}

} // namespace

double ContrastRatio(const QColor& one, const QColor& other) {
    const double a = Luminance(one);
    const double b = Luminance(other);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor TitleColour(const QColor& face) {
    const QColor navy = QColor::fromRgb(TitleNavy);
    if (ContrastRatio(navy, face) >= LegibleContrast)
        return navy;
    // Towards white or towards black, whichever end stands further from the face, one step of
    // lightness at a time, so the title stays as close to the navy as it can.
    const bool lighter = ContrastRatio(Qt::white, face) >= ContrastRatio(Qt::black, face);
    const QColor hsl = navy.toHsl();
    constexpr int Steps = 255;
    const int from = hsl.lightness();
    QColor colour = navy;
    for (int lightness = from; lighter ? lightness <= Steps : lightness >= 0;
         lighter ? ++lightness : --lightness) {
        colour = QColor::fromHsl(hsl.hslHue(), hsl.hslSaturation(), lightness).toRgb();
        if (ContrastRatio(colour, face) >= LegibleContrast)
            break;
    }
    return colour;
}

QColor UseButtonFace(QWidget& window) {
    QPalette face = window.palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    window.setPalette(face);
    return face.color(QPalette::Window);
}
