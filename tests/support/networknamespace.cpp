// SPDX-License-Identifier: MIT
#include "support/networknamespace.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Gives the calling thread, and what it starts afterwards, a network and a hosts file of its own.
// EnterOwnNetwork leaves the shared namespaces first, then makes mounts private, binds the hosts
// file and raises loopback, which is down in a new network. SetNetworkValue belongs after it, or
// the machine's own settings change. Failures come back as text, empty meaning success; Reason
// reads errno, so it has to follow the failed call directly.
QString Reason(const char* what) {
    return QStringLiteral("%1: %2").arg(QString::fromLatin1(what),
                                        QString::fromLocal8Bit(std::strerror(errno)));
}

QString LoopbackUp() {
    // Carries no traffic: the interface ioctls just need some socket to go through.
    const int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (probe < 0)
        return Reason("socket");
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    QString problem;
    // The present flags are read first so that setting IFF_UP keeps the others.
    if (::ioctl(probe, SIOCGIFFLAGS, &request) != 0)
        problem = Reason("SIOCGIFFLAGS");
    request.ifr_flags |= IFF_UP;
    if (problem.isEmpty() && ::ioctl(probe, SIOCSIFFLAGS, &request) != 0)
        problem = Reason("SIOCSIFFLAGS");
    ::close(probe);
    return problem;
}

} // namespace

QString EnterOwnNetwork(const QByteArray& hosts) {
    if (::geteuid() != 0)
        return QStringLiteral("a network of its own needs root; this test runs as root in CI");
    if (::unshare(CLONE_NEWNET | CLONE_NEWNS) != 0)
        return Reason("no network namespace can be made here");
    // What is mounted from here on stays in this process.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return Reason("mount --make-rprivate /");
    // A writable array, because mkstemp puts the real name over the X's; the mount and unlink
    // below use that name.
    char path[] = "/tmp/tavlinor-hosts-XXXXXX";
    const int file = ::mkstemp(path);
    if (file < 0)
        return Reason("mkstemp");
    const bool written = ::write(file, hosts.constData(), hosts.size()) == hosts.size();
    ::close(file);
    // A short write skips the mount, so a cut-off hosts file is never put in place.
    const bool mounted = written && ::mount(path, "/etc/hosts", nullptr, MS_BIND, nullptr) == 0;
    const QString problem = mounted ? QString() : Reason("cannot put a hosts file in place");
    // The mount keeps the file for as long as this process lives.
    ::unlink(path);
    return problem.isEmpty() ? LoopbackUp() : problem;
}

// The key is a path below /proc/sys with slashes, such as net/ipv4/ip_forward.
QString SetNetworkValue(const QString& key, const QByteArray& value) {
    QFile file(QStringLiteral("/proc/sys/") + key);
    if (!file.open(QIODevice::WriteOnly) || file.write(value) != value.size())
        return QStringLiteral("cannot set %1: %2").arg(key, file.errorString());
    return {};
}

QString NamespacesUnavailable() {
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
        // Sends the failed step and its errno as plain ints; the parent makes the text, since
        // allocating here could hang on a lock another thread held at the fork.
        const ssize_t written = ::write(ends[1], failed, sizeof failed);
        ::_exit(written == sizeof failed ? 0 : 1);
    }
    ::close(ends[1]);
    int failed[2] = {-1, 0};
    // Saved before close can overwrite it; it has meaning only when fork failed.
    const int forkError = errno;
    // With the parent's write end closed, a child that dies silently ends this read instead of
    // blocking it.
    const bool heard = child > 0 && ::read(ends[0], failed, sizeof failed) == sizeof failed;
    ::close(ends[0]);
    if (child > 0)
        ::waitpid(child, nullptr, 0);
    else
        return QStringLiteral("fork: ") + QString::fromLocal8Bit(std::strerror(forkError));
    if (!heard)
        return QStringLiteral("a child trying namespaces said nothing");
    const QString why = QString::fromLocal8Bit(std::strerror(failed[1]));
    // A refused unshare arrives as {1, EPERM} and takes case 1; {0, 0} means both steps worked.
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
