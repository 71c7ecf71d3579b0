// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

// Puts this process on a network of its own, with nothing but loopback (127.0.0.1 and ::1), and
// gives it `hosts` as its hosts file: names resolve as the test says, and nothing it does can
// reach another computer. Only before the first thread starts (a process with threads cannot
// take a mount namespace), so before QApplication. Empty on success, else why not.
QString EnterOwnNetwork(const QByteArray& hosts);

// Sets a value under /proc/sys of this process's network, e.g. "net/ipv6/conf/all/disable_ipv6";
// empty on success.
QString SetNetworkValue(const QString& key, const QByteArray& value);
