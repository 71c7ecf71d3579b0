// SPDX-License-Identifier: MIT
// Runs a program and prints its peak resident set size in KiB once it has ended. A process of
// its own, small when it forks: a child started straight from a large parent inherits the
// parent's peak, which exec keeps.
#include <cerrno>
#include <csignal>
#include <cstdio>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

volatile sig_atomic_t Child = 0;

// Stopping the launcher stops the program.
void Forward(int signal) {
    if (Child > 0)
        ::kill(Child, signal);
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s program [arguments]\n", argv[0]);
        return 2;
    }
    struct sigaction forward {};
    forward.sa_handler = Forward;
    ::sigaction(SIGTERM, &forward, nullptr);
    const pid_t child = ::fork();
    if (child < 0)
        return 1;
    if (child == 0) {
        ::execv(argv[1], argv + 1);
        ::_exit(127);
    }
    Child = child;
    int status = 0;
    rusage usage{};
    while (::wait4(child, &status, 0, &usage) < 0)
        if (errno != EINTR)
            return 1;
    std::printf("%ld\n", usage.ru_maxrss);
    return 0;
}
