// SPDX-License-Identifier: MIT
#include "net/chatline.h"

#include <algorithm>

namespace {

bool IsBlankOrControl(QChar c) {
    return c.unicode() <= 32;
}

} // namespace

// all_of holds for an empty range, so an empty name gives no prefix; one visible character keeps
// the name whole, blanks included.
QString ChatPrefix(const QString& name) {
    if (std::all_of(name.begin(), name.end(), IsBlankOrControl))
        return {};
    return name + QStringLiteral(": ");
}

bool EntryMustBeCleared(const QString& entryText) {
    return entryText.contains(QLatin1Char('{'));
}
