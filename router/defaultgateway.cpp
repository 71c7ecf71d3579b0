// SPDX-License-Identifier: MIT
#include "router/defaultgateway.h"

#include <QFile>
#include <QList>
#include <QUrl>
#include <QtEndian>

#include <limits>

namespace {

// The flags of a route that is up and goes through a gateway.
constexpr quint32 UpThroughGateway = 0x0001 | 0x0002;

} // namespace

QHostAddress DefaultGateway(const QByteArray& routeTable) {
    QHostAddress best;
    quint64 bestMetric = std::numeric_limits<quint64>::max();
    const QList<QByteArray> lines = routeTable.split('\n');
    // The first line names the columns.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines.at(i).simplified().split(' ');
        // Iface Destination Gateway Flags RefCnt Use Metric Mask ...
        if (fields.size() < 8)
            continue;
        bool ok = true;
        const auto hex = [&](int column) {
            bool read = false;
            const quint64 value = fields.at(column).toULongLong(&read, 16);
            ok = ok && read;
            return value;
        };
        const quint64 destination = hex(1);
        const quint64 gateway = hex(2);
        const quint64 flags = hex(3);
        const quint64 mask = hex(7);
        bool metricRead = false;
        const quint64 metric = fields.at(6).toULongLong(&metricRead);
        if (!ok || !metricRead || destination != 0 || mask != 0 || gateway == 0 ||
            gateway > std::numeric_limits<quint32>::max() ||
            (flags & UpThroughGateway) != UpThroughGateway || metric >= bestMetric)
            continue;
        // The kernel writes the number the address's bytes make in memory, in network order.
        best = QHostAddress(qFromBigEndian(quint32(gateway)));
        bestMetric = metric;
    }
    return best;
}

QHostAddress DefaultGateway() {
    QFile table(QStringLiteral("/proc/net/route"));
    if (!table.open(QIODevice::ReadOnly))
        return {};
    return DefaultGateway(table.readAll());
}

bool OnGateway(const QString& url, const QHostAddress& gateway) {
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.scheme() != QLatin1String("http") || gateway.isNull())
        return false;
    const QHostAddress host(parsed.host());
    return !host.isNull() && host.isEqual(gateway, QHostAddress::ConvertV4MappedToIPv4);
}
