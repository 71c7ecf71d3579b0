// SPDX-License-Identifier: MIT
#include "bench/startupbench.h"

#include <QFile>
#include <QScopeGuard>
#include <QStringList>
#include <QtGlobal>

#include <xcb/xcb.h>

#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench/benchclock.h"

// Times how long programs take from being spawned to having a window on the X server, and collects
// their peak memory. MeasureStartup() checks the display and port 1024, then starts three commands
// in turn through StartOnce(). That watches the root window with XWatch, polls /proc for the port
// if the command listens, stops or awaits the process, and reads the launcher's report from a
// pipe. The runs share one XWatch, so it is drained before each start. The first failure ends the
// measuring and leaves just a note.
extern char** environ;

namespace {

using namespace std::chrono_literals;

// Whether a socket of `family` listens on TCP port 1024, as the kernel's socket diagnostics on
// `diag` tell of listening sockets only; nothing when they do not answer.
std::optional<bool> DiagnosticsListOn1024(int diag, __u8 family) {
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } ask{};
    ask.header.nlmsg_len = sizeof ask;
    ask.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    ask.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    ask.request.sdiag_family = family;
    ask.request.sdiag_protocol = IPPROTO_TCP;
    ask.request.idiag_states = 1U << TCP_LISTEN;
    if (::send(diag, &ask, sizeof ask, 0) != static_cast<ssize_t>(sizeof ask))
        return std::nullopt;
    bool found = false;
    alignas(nlmsghdr) char answer[16384];
    for (;;) {
        const ssize_t got = ::recv(diag, answer, sizeof answer, 0);
        if (got <= 0)
            return std::nullopt;
        auto length = static_cast<unsigned>(got);
        for (auto* message = reinterpret_cast<nlmsghdr*>(answer); NLMSG_OK(message, length);
             message = NLMSG_NEXT(message, length)) {
            if (message->nlmsg_type == NLMSG_ERROR)
                return std::nullopt;
            if (message->nlmsg_type == NLMSG_DONE)
                return found;
            const auto* socket = static_cast<const inet_diag_msg*>(NLMSG_DATA(message));
            found = found || ntohs(socket->id.idiag_sport) == 1024;
        }
    }
}

// Whether anything in this network namespace listens on TCP port 1024, over IPv4 or IPv6 (a
// dual-stack socket shows in the IPv6 table alone); nothing when the diagnostics do not answer.
std::optional<bool> DiagnosticsListOn1024() {
    const int diag = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (diag < 0)
        return std::nullopt;
    const auto closing = qScopeGuard([diag] { ::close(diag); });
    bool found = false;
    for (const __u8 family : {__u8{AF_INET}, __u8{AF_INET6}}) {
        const std::optional<bool> listed = DiagnosticsListOn1024(diag, family);
        if (!listed)
            return std::nullopt;
        found = found || *listed;
    }
    return found;
}

// The same from /proc/net/tcp and tcp6, which walk every bucket of the kernel's connection table:
// some 4 ms a file on a large machine, too coarse for the start-up row but for a kernel without
// socket diagnostics.
bool TablesListOn1024() {
    for (const char* path : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile table(QString::fromLatin1(path));
        if (!table.open(QIODevice::ReadOnly))
            continue;
        // "  sl  local_address rem_address   st ...": port 1024 is 0400 and 0A is LISTEN.
        for (const QByteArray& line : table.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() > 3 && fields[1].endsWith(":0400") && fields[3] == "0A")
                return true;
        }
    }
    return false;
}

bool ListeningOn1024() {
    const std::optional<bool> listed = DiagnosticsListOn1024();
    return listed ? *listed : TablesListOn1024();
}

// After a run either `ms` or `failure` is set; `mib` stays empty when the report was not a number.
struct Run {
    std::optional<double> ms;
    std::optional<double> mib;
    QString failure;
};

class XWatch {
public:
    // A failed connection leaves ok() false, but xcb still hands back an object that must be
    // disconnected, so the destructor needs no check.
    explicit XWatch(const QByteArray& display) {
        connection_ = xcb_connect(display.constData(), nullptr);
        if (xcb_connection_has_error(connection_))
            return;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        // Asks for events about the root's direct children, which is how another program's window
        // gets noticed here.
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, screen->root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection_);
        ok_ = true;
    }
    ~XWatch() { xcb_disconnect(connection_); }
    XWatch(const XWatch&) = delete;
    XWatch& operator=(const XWatch&) = delete;

    bool ok() const { return ok_; }

    void drain() {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_))
            std::free(event);
    }

    // Waits at most `limit` for a top-level window to be mapped.
    bool waitForMap(std::chrono::milliseconds limit) {
        // Other events end this wait as well, so only the loop below can tell whether a window was
        // mapped.
        pollfd fd{xcb_get_file_descriptor(connection_), POLLIN, 0};
        ::poll(&fd, 1, static_cast<int>(limit.count()));
        bool mapped = false;
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            // The top bit only marks events sent by another client, so it is masked off.
            mapped = mapped || (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
            std::free(event);
        }
        return mapped;
    }

private:
    xcb_connection_t* connection_ = nullptr;
    bool ok_ = false;
};

// Reads what the launcher printed: the program's peak resident size in KiB.
std::optional<double> PeakMiB(int fd) {
    QFile pipe;
    if (!pipe.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return std::nullopt;
    bool ok = false;
    const double kib = pipe.readAll().trimmed().toDouble(&ok);
    return ok ? std::optional<double>(kib / 1024.0) : std::nullopt;
}

// How a program measured here behaves once it is up.
struct Subject {
    QStringList command;
    // Listens on port 1024, and counts as up only once it does.
    bool listens = false;
    // Leaves by itself once it has painted; the others are stopped a moment after they are up.
    bool quitsItself = false;
    std::vector<double> ms;
    std::vector<double> mib;
};

Run StartOnce(XWatch& x, const QString& launcher, const Subject& subject) {
    const QStringList& command = subject.command;
    const bool listens = subject.listens;
    Run run;
    std::vector<std::string> settings;
    for (char** entry = environ; *entry; ++entry)
        if (!QByteArray(*entry).startsWith("QT_QPA_PLATFORM="))
            settings.emplace_back(*entry);
    settings.emplace_back("QT_QPA_PLATFORM=xcb");
    std::vector<char*> envp;
    for (std::string& setting : settings)
        envp.push_back(setting.data());
    envp.push_back(nullptr);
    std::vector<std::string> words{launcher.toStdString()};
    for (const QString& word : command)
        words.push_back(word.toStdString());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const QString path = command.value(0);

    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        run.failure = QStringLiteral("no pipe");
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, report[1], STDOUT_FILENO);
    // What a program says on the way (a router it cannot reach) is no part of the table.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    x.drain();
    const auto start = BenchClock::now();
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(report[1]);
    if (spawned != 0) {
        ::close(report[0]);
        run.failure = QStringLiteral("could not start %1").arg(launcher);
        return run;
    }
    std::optional<BenchClock::time_point> mapped;
    std::optional<BenchClock::time_point> listening;
    const auto deadline = start + 20s;
    while ((!mapped || (listens && !listening)) && BenchClock::now() < deadline) {
        if (!mapped && x.waitForMap(1ms))
            mapped = BenchClock::now();
        if (mapped)
            std::this_thread::sleep_for(200us);
        if (listens && !listening && ListeningOn1024())
            listening = BenchClock::now();
    }
    if (mapped && (!listens || listening))
        run.ms =
            MicrosecondsBetween(start, std::max(*mapped, listening.value_or(*mapped))) / 1000.0;
    else
        run.failure = QStringLiteral("%1 showed no window in 20 s").arg(path);

    if (!subject.quitsItself) {
        // Lets the first paint and whatever follows it happen before the peak is read.
        std::this_thread::sleep_for(300ms);
        ::kill(child, SIGTERM);
    } else {
        const auto exitDeadline = BenchClock::now() + 10s;
        const auto exited = [child] {
            siginfo_t info{};
            return ::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) !=
                       0 ||
                   info.si_pid != 0;
        };
        while (!exited() && BenchClock::now() < exitDeadline)
            std::this_thread::sleep_for(1ms);
        if (!exited())
            ::kill(child, SIGTERM);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    run.mib = PeakMiB(report[0]);
    return run;
}

} // namespace

StartupFigures MeasureStartup(const QString& launcher, const QString& program,
                              const QString& baseline, const QString& listening, int runs) {
    StartupFigures figures;
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty()) {
        figures.note = QStringLiteral("no X display to start on");
        return figures;
    }
    XWatch x(display);
    if (!x.ok()) {
        figures.note = QStringLiteral("X display %1 did not answer").arg(QString(display));
        return figures;
    }
    if (ListeningOn1024()) {
        figures.note = QStringLiteral("port 1024 was taken already");
        return figures;
    }
    Subject subjects[] = {{{program}, true, false, {}, {}},
                          {{baseline}, false, false, {}, {}},
                          {{baseline, QStringLiteral("--bare")}, false, true, {}, {}},
                          {{listening}, true, false, {}, {}}};
    // Round 0 fills the disk and font caches for all and is not counted; they take turns.
    for (int i = 0; i <= runs; ++i) {
        for (Subject& subject : subjects) {
            const Run run = StartOnce(x, launcher, subject);
            if (!run.failure.isEmpty()) {
                figures.note = run.failure;
                return figures;
            }
            // The stopped program must let go of port 1024 before the next run looks at it.
            if (subject.listens && !SpinUntil([] { return !ListeningOn1024(); }, 5s)) {
                figures.note = QStringLiteral("port 1024 stayed taken after a run");
                return figures;
            }
            if (i == 0)
                continue;
            subject.ms.push_back(*run.ms);
            if (run.mib)
                subject.mib.push_back(*run.mib);
        }
    }
    figures.programMs = subjects[0].ms;
    figures.programMiB = subjects[0].mib;
    figures.mainWindowMs = subjects[1].ms;
    figures.mainWindowMiB = subjects[1].mib;
    figures.bareMs = subjects[2].ms;
    figures.bareMiB = subjects[2].mib;
    figures.listeningMs = subjects[3].ms;
    figures.listeningMiB = subjects[3].mib;
    return figures;
}
