#include "app/commandline.h"

#include <cstdio>
#include <string_view>

#include "version.h"

namespace {

constexpr char Usage[] =
    R"(Usage: tavlinor [--help | --version]

Five in a row for two people at two computers, with a one-line chat beside the
board. Start it on both computers: each copy listens on TCP port 1024 at once,
and one player presses "Connect" and types the other computer's name or address.

The game takes no options and keeps no settings; it writes nothing unless you
save the chat or the board.

  -h, --help     show this text and exit
  -v, --version  show the version and exit
)";

// The status of a command line the game does not take.
constexpr int UsageError = 2;

bool AsksForHelp(std::string_view argument) {
    return argument == "--help" || argument == "-h";
}

bool AsksForVersion(std::string_view argument) {
    return argument == "--version" || argument == "-v";
}

} // namespace

std::optional<int> AnswerCommandLine(int argc, const char* const argv[]) {
    if (argc <= 1)
        return std::nullopt;
    const std::string_view first = argv[1];
    if (argc == 2 && AsksForHelp(first)) {
        std::fputs(Usage, stdout);
        return 0;
    }
    if (argc == 2 && AsksForVersion(first)) {
        std::printf("tavlinor %s\n", TavlinorVersion);
        return 0;
    }
    // The first argument that cannot stand where it is, a second one after a known option included.
    const char* const unexpected = AsksForHelp(first) || AsksForVersion(first) ? argv[2] : argv[1];
    std::fprintf(stderr, "tavlinor: unexpected argument '%s'; try 'tavlinor --help'\n", unexpected);
    return UsageError;
}
