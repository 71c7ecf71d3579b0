// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

// Why this machine cannot give a test a network and a mount namespace of its own, or empty when
// it can: tried for real, in a child process that ends at once, so nothing here changes. Root is
// not enough inside a container that forbids them.
inline QString NamespacesUnavailable() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return QStringLiteral("pipe: ") + QString::fromLocal8Bit(std::strerror(errno));
    const pid_t child = ::fork();
    if (child == 0) {
        // Only what is safe in the child of a process with threads.
        int failed[2] = {0, 0};
        if (::unshare(CLONE_NEWNET | CLONE_NEWNS) != 0)
            failed[0] = 1, failed[1] = errno;
        else if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            failed[0] = 2, failed[1] = errno;
        const ssize_t written = ::write(ends[1], failed, sizeof failed);
        ::_exit(written == sizeof failed ? 0 : 1);
    }
    ::close(ends[1]);
    int failed[2] = {-1, 0};
    const int forkError = errno;
    const bool heard = child > 0 && ::read(ends[0], failed, sizeof failed) == sizeof failed;
    ::close(ends[0]);
    if (child > 0)
        ::waitpid(child, nullptr, 0);
    else
        return QStringLiteral("fork: ") + QString::fromLocal8Bit(std::strerror(forkError));
    if (!heard)
        return QStringLiteral("a child trying namespaces said nothing");
    const QString why = QString::fromLocal8Bit(std::strerror(failed[1]));
    switch (failed[0]) {
    case 0:
        return {};
    case 1:
        return QStringLiteral("no network namespace can be made here: unshare: ") + why;
    default:
        return QStringLiteral("no mount namespace of a test's own here: mount(MS_PRIVATE) on /: ") +
               why;
    }
}
