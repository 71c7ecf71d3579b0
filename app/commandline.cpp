// SPDX-License-Identifier: MIT
#include "app/commandline.h"

#include <cstdio>
#include <string_view>

#include "version.h"

namespace {

constexpr char Usage[] =
    R"(Usage: tavlinor [--help | --version | Qt's options]

Five in a row for two people at two computers, with a one-line chat beside the
board. Start it on both computers: each copy listens on TCP port 1024 at once,
and one player presses "Connect" and types the other computer's name or address.

The game keeps no settings and writes nothing unless you save the chat or the
board. It takes no options of its own, only those every Qt program takes, such
as -display, -platform, -style and -reverse, and these two:

  -h, --help     show this text and exit
  -v, --version  show the version and exit
)";

// The status of a command line the game does not take.
constexpr int UsageError = 2;

// The options QApplication takes off the command line itself, with one dash or two.
struct QtOption {
    std::string_view name;
    // The next argument is its value.
    bool takesValue = false;
    // "-name=value" is taken as well.
    bool joinedValue = false;
};

constexpr QtOption QtOptions[] = {
    {"platform", true},
    {"platformpluginpath", true},
    {"platformtheme", true},
    {"plugin", true},
    {"qwindowgeometry", true},
    {"qwindowicon", true},
    {"qwindowtitle", true},
    {"reverse"},
    {"session", true},
    {"style", true, true},
    {"stylesheet", true, true},
    {"widgetcount"},
    {"testability"},
    {"qmljsdebugger", true, true},
    // X11's.
    {"display", true},
    {"name", true},
    {"visual", true},
    {"geometry", true},
    {"icon", true},
    {"title", true},
    {"nograb"},
    {"dograb"},
};

// How many arguments from argv[at] on make one of Qt's options; 0 when argv[at] is none.
int QtOptionLength(int argc, const char* const argv[], int at) {
    std::string_view argument = argv[at];
    if (!argument.starts_with('-'))
        return 0;
    argument.remove_prefix(argument.starts_with("--") ? 2 : 1);
    for (const QtOption& option : QtOptions) {
        if (argument == option.name)
            return !option.takesValue ? 1 : at + 1 < argc ? 2 : 0;
        if (option.joinedValue && argument.starts_with(option.name) &&
            argument.substr(option.name.size()).starts_with('='))
            return 1;
    }
    return 0;
}

int Refuse(const char* argument) {
    std::fprintf(stderr, "tavlinor: unexpected argument '%s'; try 'tavlinor --help'\n", argument);
    return UsageError;
}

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
    if (AsksForHelp(first) || AsksForVersion(first))
        return Refuse(argv[2]);
    for (int at = 1; at < argc;) {
        const int length = QtOptionLength(argc, argv, at);
        if (length == 0)
            return Refuse(argv[at]);
        at += length;
    }
    return std::nullopt;
}

std::optional<int> RefuseLeftOver(int argc, const char* const argv[]) {
    if (argc <= 1)
        return std::nullopt;
    return Refuse(argv[1]);
}
