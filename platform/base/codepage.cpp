// SPDX-License-Identifier: MIT
#include "platform/base/codepage.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringView>

#include <algorithm>

namespace {

constexpr char kCodePageName[] = "windows-1251";
// ICU's stand-in for most characters it cannot map.
constexpr char kSubstitute = '\x1a';
constexpr char kUnmappable = '?';

// UTF-16 units of the code point at `i`: a surrogate pair is one, a lone surrogate too.
qsizetype CodePointLength(QStringView text, qsizetype i) {
    return text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
}

qsizetype CodePointCount(QStringView text) {
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); i += CodePointLength(text, i))
        ++count;
    return count;
}

// One code point at a time, so that every one of them gives exactly one byte.
QByteArray EncodeEach(QStringView text, QStringEncoder& encoder) {
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype length = CodePointLength(text, i);
        const QStringView codePoint = text.sliced(i, length);
        encoder.resetState();
        const QByteArray one = encoder(codePoint);
        const bool realSubstitute = codePoint.size() == 1 && codePoint[0] == QChar(0x1a);
        bytes +=
            one.size() == 1 && (one[0] != kSubstitute || realSubstitute) ? one[0] : kUnmappable;
        i += length;
    }
    return bytes;
}

// The code page keeps ASCII as it is. Moves and new games are ASCII, and opening the converter
// costs more than the rest of a move; the first is opened at start-up otherwise.
bool IsAscii(QStringView text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

bool IsAscii(const QByteArray& bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; });
}

} // namespace

QByteArray ToCodePage(const QString& text) {
    if (IsAscii(text))
        return text.toLatin1();
    QStringEncoder encoder(kCodePageName);
    QByteArray bytes = encoder(text);
    // A whole-text conversion is right as long as it gave one byte a code point and no
    // substitute. ICU drops "default ignorable" characters it cannot map (U+200B, U+FE0F...) and
    // holds back a high surrogate left alone at the end, so the count can fall short.
    if (bytes.size() == CodePointCount(text) && !bytes.contains(kSubstitute))
        return bytes;
    return EncodeEach(text, encoder);
}

QString FromCodePage(const QByteArray& bytes) {
    if (IsAscii(bytes))
        return QString::fromLatin1(bytes);
    QStringDecoder decoder(kCodePageName);
    return decoder(bytes);
}
