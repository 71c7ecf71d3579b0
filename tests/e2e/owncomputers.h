// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <memory>

#include "e2e/prerequisites.h"
#include "e2e/windowlayout.h"
#include "support/networknamespace.h"

// How the making of two computers of a test's own went: why this machine cannot have them (the
// test is skipped), or why making them failed; both empty when they stand.
struct OwnComputers {
    QString skip;
    QString failure;
};

// Loads the window layout and makes two network namespaces joined by a cable, with one address
// each on a /24 (IPv4) or a /64 (IPv6).
inline OwnComputers MakeOwnComputers(WindowLayout& layout, std::unique_ptr<NetworkNamespace>& a,
                                     const QString& tagA, const QString& addressA,
                                     std::unique_ptr<NetworkNamespace>& b, const QString& tagB,
                                     const QString& addressB) {
    if (const QString missing = MissingForOwnComputers(); !missing.isEmpty())
        return {missing, {}};
    NetworkNamespace::RemoveStale();
    if (const QString problem = layout.load(); !problem.isEmpty())
        return {{}, problem};
    a = std::make_unique<NetworkNamespace>(tagA);
    b = std::make_unique<NetworkNamespace>(tagB);
    for (NetworkNamespace* net : {a.get(), b.get()})
        if (const QString problem = net->create(); !problem.isEmpty())
            return {QStringLiteral("no network namespace can be made here: ") + problem, {}};
    const auto withPrefix = [](const QString& address) {
        return address +
               (address.contains(QLatin1Char(':')) ? QStringLiteral("/64") : QStringLiteral("/24"));
    };
    return {{}, NetworkNamespace::Link(*a, withPrefix(addressA), *b, withPrefix(addressB))};
}
