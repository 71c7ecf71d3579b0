// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>

class QWidget;

// The layout's colour of the title "Tavlinor".
inline constexpr QRgb TitleNavy = 0xff000080;

// The contrast text needs against its background to be read with ease.
inline constexpr double LegibleContrast = 4.5;

// The title's colour on a window face: the layout's navy where it can be read there; on a face
// too dark (or too grey) for it, the same hue made just light (or dark) enough.
QColor TitleColour(const QColor& face);

// How far apart two colours stand to the eye, from 1 (alike) to 21 (black on white).
double ContrastRatio(const QColor& one, const QColor& other);

// Gives a window the colour of a button's face, as the layout has it, and returns that face.
QColor UseButtonFace(QWidget& window);
