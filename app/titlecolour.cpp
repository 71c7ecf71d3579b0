// SPDX-License-Identifier: MIT
#include "app/titlecolour.h"

#include <QPalette>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

// The sRGB curve, `rise` giving its power of the shifted channel.
double Linear(double channel, double (*rise)(double)) {
    return channel <= 0.04045 ? channel / 12.92 : rise((channel + 0.055) / 1.055);
}

double Exact(double x) {
    return std::pow(x, 2.4);
}

// Bounds of the power without pow, as x^3 <= x^2.4 <= x^2 on [0, 1]: on a usual face they tell
// the navy is legible, and the start maps none of pow's code and tables.
double Below(double x) {
    return x * x * x;
}

double Above(double x) {
    return x * x;
}

double Luminance(const QColor& colour, double (*rise)(double) = Exact) {
    const QColor rgb = colour.toRgb();
    return 0.2126 * Linear(rgb.redF(), rise) + 0.7152 * Linear(rgb.greenF(), rise) +
           0.0722 * Linear(rgb.blueF(), rise);
}

// Never more than ContrastRatio(one, other).
double ContrastAtLeast(const QColor& one, const QColor& other) {
    const auto ifDarker = [](const QColor& a, const QColor& b) {
        return (Luminance(b, Below) + 0.05) / (Luminance(a, Above) + 0.05);
    };
    return std::max(ifDarker(one, other), ifDarker(other, one));
}

} // namespace

double ContrastRatio(const QColor& one, const QColor& other) {
    const double a = Luminance(one);
    const double b = Luminance(other);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor TitleColour(const QColor& face) {
    const QColor navy = QColor::fromRgb(TitleNavy);
    if (ContrastAtLeast(navy, face) >= LegibleContrast ||
        ContrastRatio(navy, face) >= LegibleContrast)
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
