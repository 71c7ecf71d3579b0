// SPDX-License-Identifier: MIT
#include "router/ssdplocation.h"

#include <QList>
#include <QUrl>

namespace {

// The longest description address taken.
constexpr qsizetype LocationLimit = 256;

} // namespace

std::optional<QByteArray> SsdpLocation(const QByteArray& answer) {
    if (!answer.startsWith("HTTP/1.1 200"))
        return std::nullopt;
    // Lines end in "\r\n"; the '\r' that the split leaves behind goes with trimmed() below.
    for (const QByteArray& line : answer.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon < 0 || line.left(colon).trimmed().toLower() != "location")
            continue;
        const QByteArray location = line.mid(colon + 1).trimmed();
        if (location.startsWith("http://") && location.size() <= LocationLimit)
            return location;
        // The first location line decides: after an unfit one, no later line is tried.
        return std::nullopt;
    }
    return std::nullopt;
}

bool LiesOn(const QByteArray& url, const QHostAddress& host) {
    const QUrl parsed(QString::fromLatin1(url), QUrl::StrictMode);
    // QHostAddress parses literal addresses only and looks nothing up, so a URL with a host name
    // gives a null address and is refused.
    const QHostAddress named(parsed.host());
    // Equal addresses are equal whatever interface either names.
    return parsed.isValid() && !named.isNull() && named == host;
}
