// SPDX-License-Identifier: MIT
#include "net/chatline.h"

#include <algorithm>

namespace {

// Checks names and chat entries for '{': in a name only the first character above code 32 counts,
// so "a{" passes, while an entry fails on one anywhere.
bool IsBlankOrControl(QChar c) {
    return c.unicode() <= 32;
}

} // namespace

bool NameMustBeRefused(const QString& name) {
    const auto first = std::find_if_not(name.begin(), name.end(), IsBlankOrControl);
    return first != name.end() && *first == QLatin1Char('{');
}

QString ChatPrefix(const QString& name) {
    // all_of also holds for an empty name, which thus gets no prefix.
    if (std::all_of(name.begin(), name.end(), IsBlankOrControl) || NameMustBeRefused(name))
        return {};
    return name + QStringLiteral(": ");
}

bool EntryMustBeCleared(const QString& entryText) {
    return entryText.contains(QLatin1Char('{'));
}
