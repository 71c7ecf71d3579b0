// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>

#include <optional>

// The description address an SSDP answer gives ("LOCATION: http://..."), where it is a
// successful answer that gives one over HTTP of a sane length; none otherwise. Whoever is on the
// LAN may answer, with anything.
std::optional<QByteArray> SsdpLocation(const QByteArray& answer);
