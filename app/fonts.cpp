// SPDX-License-Identifier: MIT
#include "app/fonts.h"

#include <QFontDatabase>
#include <QStringList>

namespace {

// The first of the faces the window was drawn with that this computer has, looked up once:
// a name that is missing sends every font match through the system's slow fall-backs.
const QStringList& Faces() {
    static const QStringList faces = [] {
        const QStringList wanted{QStringLiteral("MS Sans Serif"),
                                 QStringLiteral("Microsoft Sans Serif"),
                                 QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                                 QStringLiteral("DejaVu Sans")};
        const QStringList installed = QFontDatabase::families();
        for (const QString& face : wanted)
            if (installed.contains(face, Qt::CaseInsensitive))
                return QStringList{face};
        return wanted;
    }();
    return faces;
}

} // namespace

QFont WindowFont(int pixelHeight, bool bold) {
    QFont font;
    font.setFamilies(Faces());
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    return font;
}
