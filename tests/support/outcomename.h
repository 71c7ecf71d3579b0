// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include "router/portanswer.h"

// An outcome as a failed comparison should print it.
QString OutcomeName(PortAnswer::Outcome outcome);
