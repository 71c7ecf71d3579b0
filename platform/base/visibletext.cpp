// SPDX-License-Identifier: MIT
#include "platform/base/visibletext.h"

namespace {

bool Hidden(char32_t c) {
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    // Only a lone one reaches here.
    case QChar::Other_Surrogate:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

// Expects a character that Hidden accepts; tab, carriage return and line feed get short forms, the
// others hexadecimal.
QString Escape(char32_t c) {
    switch (c) {
    case U'\n':
        return QStringLiteral("\\n");
    case U'\r':
        return QStringLiteral("\\r");
    case U'\t':
        return QStringLiteral("\\t");
    default:
        break;
    }
    const int width = c < 0x100 ? 2 : c < 0x10000 ? 4 : 8;
    const QString prefix = c < 0x100     ? QStringLiteral("\\x")
                           : c < 0x10000 ? QStringLiteral("\\u")
                                         : QStringLiteral("\\U");
    return prefix + QStringLiteral("%1").arg(static_cast<uint>(c), width, 16, QLatin1Char('0'));
}

} // namespace

QString VisibleText(const QString& text) {
    QString visible;
    visible.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar unit = text.at(i);
        char32_t c = unit.unicode();
        // A valid pair is judged as one character, and ++i steps over its low half; an unpaired
        // half stays in c, where Hidden catches it.
        if (unit.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            c = QChar::surrogateToUcs4(unit, text.at(++i));
        // Hidden lets a backslash through, so without this a typed \n would look the same as an
        // escaped line break.
        if (c == U'\\')
            visible += QStringLiteral("\\\\");
        else if (Hidden(c))
            visible += Escape(c);
        else
            visible += QString::fromUcs4(&c, 1);
    }
    return visible;
}
