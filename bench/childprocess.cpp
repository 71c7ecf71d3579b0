/*
 * Runs a program with its standard output on a pipe, hands back the first line it prints and sees
 * that it ends. After start, wait gives the program time to finish and falls back on stop, which
 * the destructor also calls. They share pid_, which is above 0 only while a child is still to be
 * reaped, so stopping twice does nothing.
 */
#include "bench/childprocess.h"

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench/benchclock.h"

ChildProcess::~ChildProcess() {
    stop();
}

QByteArray ChildProcess::start(const std::vector<std::string>& argv,
                               std::chrono::milliseconds limit) {
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return {};
    std::vector<char*> words;
    for (const std::string& word : argv)
        words.push_back(const_cast<char*>(word.c_str()));
    words.push_back(nullptr);
    const pid_t parent = ::getpid();
    pid_t child = ::fork();
    if (child == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The death signal covers only a parent that dies after prctl; if it died between fork and
        // that call, the parent id has already changed and the child leaves by itself.
        if (::getppid() != parent)
            ::_exit(127);
        ::dup2(report[1], STDOUT_FILENO);
        ::execvp(words[0], words.data());
        ::_exit(127);
    }
    ::close(report[1]);
    if (child < 0) {
        ::close(report[0]);
        return {};
    }
    pid_ = child;
    QByteArray line;
    const auto deadline = BenchClock::now() + limit;
    pollfd fd{report[0], POLLIN, 0};
    char c = 0;
    while (!line.endsWith('\n')) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - BenchClock::now());
        if (left.count() <= 0 || ::poll(&fd, 1, static_cast<int>(left.count())) <= 0 ||
            ::read(report[0], &c, 1) != 1)
            break;
        line += c;
    }
    ::close(report[0]);
    // A line cut short by the limit or by the end of output is dropped whole, so a caller does not
    // take half a number for a full one.
    return line.endsWith('\n') ? line.chopped(1) : QByteArray();
}

bool ChildProcess::wait(std::chrono::milliseconds limit) {
    const auto deadline = BenchClock::now() + limit;
    while (pid_ > 0 && BenchClock::now() < deadline) {
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
            // Once reaped, the id may be given to another process, so it is cleared to keep stop
            // from signalling that one.
            pid_ = 0;
            return true;
        }
        ::usleep(1000);
    }
    stop();
    return false;
}

void ChildProcess::stop() {
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = 0;
}
