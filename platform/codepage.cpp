#include "platform/codepage.h"

#include <QList>
#include <QStringDecoder>
#include <QStringEncoder>

namespace {

constexpr char kCodePageName[] = "windows-1251";
// The converter's own stand-in for a character it cannot map.
constexpr char kSubstitute = '\x1a';

} // namespace

QByteArray ToCodePage(const QString& text) {
    QStringEncoder encoder(kCodePageName);
    QByteArray bytes = encoder(text);
    if (!bytes.contains(kSubstitute))
        return bytes;
    // One byte stands for each code point, so the two can be walked side by side; only a
    // substitute that does not stand for a real U+001A becomes '?'.
    qsizetype i = 0;
    for (const uint codePoint : text.toUcs4()) {
        if (i >= bytes.size())
            break;
        if (bytes[i] == kSubstitute && codePoint != 0x1a)
            bytes[i] = '?';
        ++i;
    }
    return bytes;
}

QString FromCodePage(const QByteArray& bytes) {
    QStringDecoder decoder(kCodePageName);
    return decoder(bytes);
}
