#pragma once

#include <optional>

// Answers --help and --version, and refuses any other argument, before anything else starts: no
// display, no network. Empty when there is nothing to answer and the game should start; else the
// exit status, the answer or the complaint printed.
std::optional<int> AnswerCommandLine(int argc, const char* const argv[]);
