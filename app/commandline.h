// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

// Answers --help and --version, and refuses any argument that is neither one of them alone nor
// one of Qt's own options, before anything else starts: no display, no network. Empty when the
// game should start, Qt's options left for QApplication to take; else the exit status, the answer
// or the complaint printed.
std::optional<int> AnswerCommandLine(int argc, const char* const argv[]);

// After QApplication has taken its options off argv: refuses what it left, such as an X11 option
// under another platform, as any unknown argument is refused. Empty when nothing is left.
std::optional<int> RefuseLeftOver(int argc, const char* const argv[]);
