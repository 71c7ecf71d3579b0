// SPDX-License-Identifier: MIT
#include "router/internetline.h"

// Turns the router's answer into one line of text behind a fixed prefix; the address is used only
// when forwarded, the port only when taken or not allowed.
QString InternetLine(const PortAnswer& answer, quint16 port) {
    using Outcome = PortAnswer::Outcome;
    const QString head = QStringLiteral("Internet: ");
    switch (answer.outcome) {
    case Outcome::Forwarded:
        return head + answer.internetAddress;
    case Outcome::PortTaken:
        return head + QStringLiteral("port %1 is taken on the router").arg(port);
    case Outcome::NotAllowed:
        return head + QStringLiteral("the router does not forward port %1").arg(port);
    case Outcome::NoInternetAddress:
        return head + QStringLiteral("the router has no internet address");
    case Outcome::NoAnswer:
        break;
    }
    // Reached by NoAnswer, and by a value outside the enumerators, so each path returns text.
    return head + QStringLiteral("the router does not answer");
}
