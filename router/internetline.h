// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include "router/portanswer.h"

// The line "LocalIP" adds under the computer's own address once the router has answered.
QString InternetLine(const PortAnswer& answer, quint16 port);
