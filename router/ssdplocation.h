// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QHostAddress>

#include <optional>

// The description address an SSDP answer gives ("LOCATION: http://..."), where it is a
// successful answer that gives one over HTTP of a sane length; none otherwise. Whoever is on the
// LAN may answer, with anything.
std::optional<QByteArray> SsdpLocation(const QByteArray& answer);
// Whether `url` ("http://[2001:db8::1]:5000/...") names `host` as its host, whatever interface
// either names.
bool LiesOn(const QByteArray& url, const QHostAddress& host);
