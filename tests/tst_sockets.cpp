// SPDX-License-Identifier: MIT
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QHostInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <QDir>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/filter.h>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <optional>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "platform/base/errorreport.h"
#include "platform/base/modalscope.h"
#include "platform/sockets/clientsocket.h"
#include "platform/sockets/connection.h"
#include "platform/sockets/serversocket.h"
#include "platform/sockets/socketerror.h"
#include "platform/sockets/socketfailure.h"
#include "support/plainsockets.h"

namespace {

// Exercises ServerSocket, ClientSocket and Connection over real loopback connections, with plain
// Qt or kernel sockets as the other end where a test needs to close, reset or flood by hand. Most
// tests collect notifications as lines of text in a log, wait for the expected number of lines,
// and then compare the whole log, so order, repeats and the state seen inside a handler are
// checked together. Errors that no handler clears go through the report hook into reports_, which
// is emptied before each test row. Listeners open on port 0 and the tests ask for the port the
// kernel gave. The helpers here make patterned data, count descriptors and processor time, and
// change process-wide settings for the length of a scope.
QByteArray BigText() {
    QByteArray text(64 * 1024, Qt::Uninitialized);
    // The i / 251 term shifts the pattern, so 256-byte blocks do not repeat: byte 0 is 0, while
    // byte 256 is (7936 + 1) & 0xff = 1. Zero bytes and line ends occur too, so text cut at either
    // would show.
    for (qsizetype i = 0; i < text.size(); ++i)
        text[i] = static_cast<char>((i * 31 + i / 251) & 0xff);
    return text;
}

// Resolving may wait for a DNS server that does not answer.
constexpr int LookupTimeoutMs = 30000;

// How long a handler's nested loop waits for what should come while it runs.
constexpr int LoopPatienceMs = 5000;

// What the connections' log said while a LogCapture lived, one line a message.
QStringList netLog;
// A message handler is a plain function pointer and cannot carry state, so what it needs lives at
// file scope. Two captures alive at once would overwrite each other's value.
QtMessageHandler previousHandler = nullptr;

// Messages of other categories go on to the handler that was there before, so that the test
// framework's own output and Qt's warnings are still seen.
void CaptureNetLog(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (qstrcmp(context.category, "tavlinor.net") == 0)
        netLog << message;
    else if (previousHandler)
        previousHandler(type, context, message);
}

// Turns the connections' log on or leaves it off, as a player's rules would, and keeps what it
// says.
class LogCapture {
public:
    // Starts from an empty log, as netLog outlives a capture. The handler is installed whether the
    // rule is on or not; with it off, an empty log then means that nothing was said, not that
    // nobody listened.
    explicit LogCapture(bool on) {
        netLog.clear();
        QLoggingCategory::setFilterRules(on ? QStringLiteral("tavlinor.net.debug=true")
                                            : QString());
        previousHandler = qInstallMessageHandler(&CaptureNetLog);
    }
    ~LogCapture() {
        // Puts back the handler first, then clears the rules, so later tests run with neither.
        qInstallMessageHandler(previousHandler);
        QLoggingCategory::setFilterRules(QString());
    }
    // A copy would put the handler and the rules back a second time, while the first capture may
    // still be in use.
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
};

// Takes the name from the enum's meta-object, so the logs read "Connect" or "Lookup" instead of a
// number. A value the enum does not list gives an empty name.
QString KindName(ClientSocket::ErrorEvent kind) {
    return QString::fromLatin1(
        QMetaEnum::fromType<ClientSocket::ErrorEvent>().valueToKey(static_cast<int>(kind)));
}

// Logs the client's notifications with isActive() as each handler sees it.
void LogClient(ClientSocket& client, QStringList& log) {
    QObject::connect(&client, &ClientSocket::connected, &client,
                     [&] { log << QStringLiteral("connected active=%1").arg(client.isActive()); });
    QObject::connect(&client, &ClientSocket::disconnected, &client, [&] {
        log << QStringLiteral("disconnected active=%1").arg(client.isActive());
    });
    QObject::connect(&client, &ClientSocket::error, &client,
                     [&log, &client](ClientSocket::ErrorEvent kind, int number) {
                         log << QStringLiteral("error %1 %2 active=%3")
                                    .arg(KindName(kind))
                                    .arg(number)
                                    .arg(client.isActive());
                     });
}

// Descriptors this process holds now.
qsizetype OpenDescriptors() {
    // Linux lists a process's descriptors here as links. Many of them lead to sockets, pipes or
    // devices, which QDir leaves out unless System is given.
    return QDir(QStringLiteral("/proc/self/fd"))
        .entryList(QDir::NoDotAndDotDot | QDir::System)
        .size();
}

// Seconds of processor time this process has had so far.
double ProcessorSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // User and system time are added, as an accept that is retried without pause spends much of
    // its time in the kernel. The microseconds are summed before dividing: 250000 and 500000 add
    // 0.75 s.
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Sets the soft limit of open files for as long as it lives.
class OpenFileLimit {
public:
    explicit OpenFileLimit(rlim_t soft) {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        // Starts from the saved limits so that the hard limit stays as it was; an ordinary process
        // may raise its soft limit again only up to that.
        rlimit lowered = saved_;
        // Descriptors already open stay open even if the new limit lies below their numbers; it is
        // the opening of further ones that fails.
        lowered.rlim_cur = soft;
        ::setrlimit(RLIMIT_NOFILE, &lowered);
    }
    // Also runs when a failed check returns from the test early, so later tests do not inherit the
    // low limit. Restoring twice sets the same value again and does no harm.
    ~OpenFileLimit() { restore(); }
    OpenFileLimit(const OpenFileLimit&) = delete;
    OpenFileLimit& operator=(const OpenFileLimit&) = delete;
    void restore() { ::setrlimit(RLIMIT_NOFILE, &saved_); }

private:
    rlimit saved_{};
};

// Bytes a peer floods with, each position telling where it belongs.
QByteArray FloodText(qsizetype size) {
    QByteArray text(size, Qt::Uninitialized);
    // Letters come in runs of seven, with one more step at each multiple of 4099: bytes 0 to 6 are
    // 'a', byte 7 is 'b', byte 4099 is (585 + 1) % 26 = 14, an 'o'. A lost or swapped piece
    // therefore puts the letters after it out of step.
    for (qsizetype i = 0; i < size; ++i)
        text[i] = static_cast<char>('a' + (i / 7 + i / 4099) % 26);
    return text;
}

// A blocking plain socket connected to loopback, `port`; -1 on failure.
int ConnectedSocket(quint16 port) {
    // The kernel completes the handshake for a listening socket by itself, so this returns
    // connected even while the server's event loop stands still. The caller owns the descriptor
    // and has to close it.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0)
        return fd;
    // Reached with an open descriptor when connect failed; without this it would leak and upset
    // the tests that count descriptors.
    if (fd >= 0)
        ::close(fd);
    return -1;
}

// Sends everything through a plain socket to loopback, `port`, as fast as the other side lets
// it: for a thread of its own.
bool SendAll(quint16 port, const QByteArray& bytes) {
    const int fd = ConnectedSocket(port);
    bool sent = fd >= 0;
    // send may take fewer bytes than offered, so the next round goes on from done. On an error
    // sent turns false and ends the loop, and the -1 added to done is not used again.
    for (qsizetype done = 0; sent && done < bytes.size();) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; a SIGPIPE would
        // end the whole test process.
        const ssize_t now = ::send(fd, bytes.constData() + done, bytes.size() - done, MSG_NOSIGNAL);
        sent = now > 0;
        done += now;
    }
    if (fd >= 0)
        ::close(fd);
    return sent;
}

// Stands for a window during a flood: input comes as ordinary events, one in every turn of the
// event loop, and the paint a handler asks for is posted at low priority, as Qt posts it.
class Window : public QObject {
public:
    Window() { postTurn(); }
    ~Window() override { QCoreApplication::removePostedEvents(this); }

    // A handler has changed what it shows.
    void changed() {
        lastChangeTurn_ = turns;
        if (paintAsked_)
            return;
        paintAsked_ = true;
        askedInTurn_ = turns;
        QCoreApplication::postEvent(this, new QEvent(Paint), Qt::LowEventPriority);
    }
    void stop() { stopped_ = true; }

    int turns = 0;
    int paints = 0;
    // Paints that came only after messages of a later turn had been handled.
    int latePaints = 0;

protected:
    bool event(QEvent* event) override {
        if (event->type() == Turn) {
            ++turns;
            if (!stopped_)
                postTurn();
            return true;
        }
        if (event->type() == Paint) {
            paintAsked_ = false;
            ++paints;
            latePaints += lastChangeTurn_ != askedInTurn_ ? 1 : 0;
            return true;
        }
        return QObject::event(event);
    }

private:
    void postTurn() { QCoreApplication::postEvent(this, new QEvent(Turn)); }

    const QEvent::Type Turn = static_cast<QEvent::Type>(QEvent::registerEventType());
    const QEvent::Type Paint = static_cast<QEvent::Type>(QEvent::registerEventType());
    bool paintAsked_ = false;
    bool stopped_ = false;
    int askedInTurn_ = 0;
    int lastChangeTurn_ = 0;
};

std::optional<QByteArray> TakeOneByte(QByteArray& unhandled) {
    if (unhandled.isEmpty())
        return std::nullopt;
    QByteArray first = unhandled.first(1);
    unhandled.remove(0, 1);
    return first;
}

// What the peer or this side does while a handler runs a nested loop.
enum class Meanwhile { MoreText, MoreTextThenClose, PeerCloses, PeerResets, EndpointCloses };

// Calls `host`, at `addresses` when given, on `port`, where nothing listens; true once the call
// has failed.
bool CallFails(quint16 port, const QString& host, const QList<QHostAddress>& addresses = {}) {
    ClientSocket client(port);
    client.setHost(host, addresses);
    bool failed = false;
    QObject::connect(&client, &ClientSocket::error, [&] { failed = true; });
    client.open();
    return QTest::qWaitFor([&] { return failed; }, LookupTimeoutMs);
}

} // namespace

Q_DECLARE_METATYPE(Meanwhile)
Q_DECLARE_METATYPE(Admission)

class SocketsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // The hook captures this, so cleanupTestCase takes it away again before the test object
        // goes.
        SetErrorReport([this](const QString& message) { reports_ << message; });
    }
    void cleanupTestCase() { SetErrorReport({}); }
    // QTest calls this before each data row, so a row sees only its own reports.
    void init() { reports_.clear(); }

    void acceptListsBeforeNotifying();
    void connectionsKeepAcceptOrder();
    void textArrivesWhole_data();
    void textArrivesWhole();
    void peerLeaving_data();
    void peerLeaving();
    void readsNestInBusyHandler_data();
    void readsNestInBusyHandler();
    void handlersMayCloseEndpoints();
    void livenessIsWatched_data();
    void livenessIsWatched();
    void silentPeerIsFoundGone();
    void oneDescriptorPerConnection();
    void connectionsPastTheMostAreClosed();
    void admission_data();
    void admission();
    void acceptingWaitsWhileDescriptorsRunShort_data();
    void acceptingWaitsWhileDescriptorsRunShort();
    void floodIsHeldBackByTcp();
    void floodLeavesTurnsToInputAndPaints();
    void closeEndsConnectionsAndFreesPort();
    void takenPortThrows();

    void clientFailures_data();
    void clientFailures();
    void clientOpensAndCloses();
    void clientKnownAddresses_data();
    void clientKnownAddresses();
    void clientPeerEnds_data();
    void clientPeerEnds();
    void peerName_data();
    void peerName();
    void peerNameDropped_data();
    void peerNameDropped();

    void connectionsAreLogged_data();
    void connectionsAreLogged();
    void strangersTextLoggedVisibly();

private:
    // Every error reported, in order.
    QStringList reports_;
};

void SocketsTest::acceptListsBeforeNotifying() {
    // Port 0 lets the kernel pick a free port, so tests do not collide with each other or with
    // other programs. The real number is known only after open().
    ServerSocket server(0);
    server.open();
    QVERIFY(server.isActive());
    QVERIFY(server.localPort() != 0);
    QStringList log;
    const auto note = [&](const char* what, Connection* socket) {
        // The newcomer is looked for in the last place of the list, where accept order puts it.
        // Reading the count inside the handler shows whether the connection was listed before the
        // notification went out.
        const int count = server.connectionCount();
        log << QStringLiteral("%1 count=%2 listed=%3")
                   .arg(QLatin1String(what))
                   .arg(count)
                   .arg(count > 0 && server.connection(count - 1) == socket);
    };
    connect(&server, &ServerSocket::clientConnect, this,
            [&](Connection* socket) { note("clientConnect", socket); });
    connect(&server, &ServerSocket::accept, this,
            [&](Connection* socket) { note("accept", socket); });

    QTcpSocket peer;
    peer.connectToHost(QHostAddress::LocalHost, server.localPort());
    QTRY_COMPARE(log.size(), 2);
    // Both signals come for one connection, clientConnect first, and both find it already listed.
    QCOMPARE(log, QStringList({"clientConnect count=1 listed=1", "accept count=1 listed=1"}));
    QCOMPARE(server.connection(0)->remoteAddress(), QStringLiteral("127.0.0.1"));
    // With one connection the valid index is 0; the places just past either end give a null
    // pointer.
    QCOMPARE(server.connection(1), nullptr);
    QCOMPARE(server.connection(-1), nullptr);
}

void SocketsTest::connectionsKeepAcceptOrder() {
    ServerSocket server(0);
    server.open();
    // Text is gathered per connection, as one message may arrive in several pieces.
    QHash<Connection*, QByteArray> got;
    connect(&server, &ServerSocket::clientRead, this,
            [&](Connection* socket, const QByteArray& text) { got[socket] += text; });

    QTcpSocket older;
    older.connectToHost(QHostAddress::LocalHost, server.localPort());
    // Waiting here before the second peer calls settles which of the two is the older.
    QTRY_COMPARE(server.connectionCount(), 1);
    QTcpSocket newer;
    newer.connectToHost(QHostAddress::LocalHost, server.localPort());
    QTRY_COMPARE(server.connectionCount(), 2);
    Connection* const first = server.connection(0);
    Connection* const second = server.connection(1);

    // The newer peer writes first, so the order in which text arrives cannot pass for the order of
    // acceptance.
    newer.write("from the newer");
    older.write("from the older");
    QTRY_COMPARE(got.value(first), QByteArray("from the older"));
    QTRY_COMPARE(got.value(second), QByteArray("from the newer"));

    older.disconnectFromHost();
    QTRY_COMPARE(server.connectionCount(), 1);
    // The list closes up when a connection goes: what was at index 1 is now at index 0. An index
    // must not be kept across a disconnect.
    QCOMPARE(server.connection(0), second);
}

void SocketsTest::textArrivesWhole_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("toServer");
    // In these rows the sender closes straight after sending, so the text has to be delivered in
    // full before the end is told.
    QTest::addColumn<bool>("closeAfter");
    QTest::newRow("line to server") << QByteArray("5 7\r\n") << true << false;
    QTest::newRow("line to client") << QByteArray("5 7\r\n") << false << false;
    QTest::newRow("64 KiB to server") << BigText() << true << false;
    QTest::newRow("64 KiB to client") << BigText() << false << false;
    QTest::newRow("to server, then close") << QByteArray("bye\r\n") << true << true;
    QTest::newRow("to client, then close") << QByteArray("bye\r\n") << false << true;
    QTest::newRow("64 KiB to server, then close") << BigText() << true << true;
    QTest::newRow("64 KiB to client, then close") << BigText() << false << true;
}

void SocketsTest::textArrivesWhole() {
    QFETCH(QByteArray, text);
    QFETCH(bool, toServer);
    QFETCH(bool, closeAfter);

    ServerSocket server(0);
    server.open();
    ClientSocket client(server.localPort());
    client.setHost(QStringLiteral("127.0.0.1"));
    QByteArray atServer, atClient, atServerEnd, atClientEnd;
    bool serverSawEnd = false, clientSawEnd = false;
    int clientErrors = 0;
    connect(&server, &ServerSocket::clientRead, this,
            [&](Connection*, const QByteArray& text) { atServer += text; });
    connect(&server, &ServerSocket::clientDisconnect, this, [&] {
        serverSawEnd = true;
        atServerEnd = atServer;
    });
    connect(&client, &ClientSocket::read, this, [&](const QByteArray& text) { atClient += text; });
    connect(&client, &ClientSocket::disconnected, this, [&] {
        clientSawEnd = true;
        atClientEnd = atClient;
    });
    connect(&client, &ClientSocket::error, this, [&] { ++clientErrors; });
    client.open();
    QTRY_VERIFY(client.isActive());
    QTRY_COMPARE(server.connectionCount(), 1);

    if (toServer) {
        client.connection()->send(text);
        if (closeAfter)
            client.close();
    } else {
        server.connection(0)->send(text);
        if (closeAfter)
            server.close();
    }
    QByteArray& got = toServer ? atServer : atClient;
    QTRY_COMPARE(got.size(), text.size());
    QCOMPARE(got, text);
    if (closeAfter) {
        QTRY_VERIFY(toServer ? serverSawEnd : clientSawEnd);
        QCOMPARE(toServer ? atServerEnd : atClientEnd, text);
    }
    QCOMPARE(clientErrors, 0);
    QVERIFY(reports_.isEmpty());
}

void SocketsTest::peerLeaving_data() {
    QTest::addColumn<QByteArray>("lastText");
    QTest::addColumn<bool>("reset");
    // A handler sends the moment Qt tells of the end, before the end is handled.
    QTest::addColumn<bool>("sendMeetsEnd");
    QTest::addColumn<QStringList>("expectedLog");
    const QStringList gone{"gone count=0"};
    QTest::newRow("close") << QByteArray() << false << false << gone;
    QTest::newRow("text, then close") << QByteArray("last words") << false << false
                                      << QStringList{"read last words", "gone count=0"};
    // Told while still listed, so that whoever hears it can tell whose connection it was.
    QTest::newRow("reset") << QByteArray() << true << false
                           << QStringList{QStringLiteral("error %1 count=1").arg(ECONNRESET),
                                          "gone count=0"};
    // The failed send has told of the end: no error for the reset besides.
    const QStringList sendFailed{QStringLiteral("send failed %1").arg(ENOTCONN), "gone count=0"};
    QTest::newRow("close, a send meets it") << QByteArray() << false << true << sendFailed;
    QTest::newRow("reset, a send meets it") << QByteArray() << true << true << sendFailed;
}

void SocketsTest::peerLeaving() {
    QFETCH(QByteArray, lastText);
    QFETCH(bool, reset);
    QFETCH(bool, sendMeetsEnd);
    QFETCH(QStringList, expectedLog);

    ServerSocket server(0);
    server.open();
    QStringList log;
    connect(&server, &ServerSocket::clientRead, this, [&](Connection*, const QByteArray& text) {
        log << QStringLiteral("read ") + QString::fromLatin1(text);
    });
    connect(&server, &ServerSocket::clientDisconnect, this, [&](Connection* socket) {
        QCOMPARE(socket->remoteAddress(), QStringLiteral("127.0.0.1"));
        log << QStringLiteral("gone count=%1").arg(server.connectionCount());
    });
    connect(&server, &ServerSocket::clientError, this, [&](Connection*, int number) {
        log << QStringLiteral("error %1 count=%2").arg(number).arg(server.connectionCount());
    });
    QTcpSocket peer;
    peer.connectToHost(QHostAddress::LocalHost, server.localPort());
    QTRY_COMPARE(server.connectionCount(), 1);
    const QPointer<Connection> accepted = server.connection(0);
    if (sendMeetsEnd) {
        // After the connection's own handler, which notes the end.
        connect(accepted->findChild<QTcpSocket*>(), &QAbstractSocket::errorOccurred, this, [&] {
            try {
                accepted->send("too late");
            } catch (const SocketFailure& failure) {
                log << QStringLiteral("%1 failed %2").arg(failure.api()).arg(failure.number());
            }
        });
    }

    if (!lastText.isEmpty())
        peer.write(lastText);
    if (reset)
        ResetAndClose(peer);
    else
        peer.disconnectFromHost();
    QTRY_COMPARE(log.size(), expectedLog.size());
    QCOMPARE(log, expectedLog);
    QVERIFY(reports_.isEmpty());
    QTRY_VERIFY(accepted.isNull());
}

void SocketsTest::readsNestInBusyHandler_data() {
    QTest::addColumn<bool>("toServer");
    QTest::addColumn<Meanwhile>("meanwhile");
    QTest::addColumn<bool>("modal"); // the nested loop is a modal one, as a box's
    QTest::addColumn<QStringList>("expectedLog");
    const QString first = QStringLiteral("read first depth=1");
    const QString second = QStringLiteral("read second depth=2");
    const QString resumes = QStringLiteral("first resumes");
    const QString gone = QStringLiteral("gone depth=1");
    const QString serverError = QStringLiteral("error %1 depth=1").arg(ECONNRESET);
    const QString clientError = QStringLiteral("error General %1 depth=1").arg(ECONNRESET);
    for (const bool toServer : {true, false}) {
        const char* const side = toServer ? "server" : "client";
        const auto row = [&](const char* name) -> QTestData& {
            return QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(side, name)));
        };
        row("more text") << toServer << Meanwhile::MoreText << true
                         << QStringList{first, second, resumes};
        row("more text, then close") << toServer << Meanwhile::MoreTextThenClose << true
                                     << QStringList{first, second, gone, resumes};
        row("close") << toServer << Meanwhile::PeerCloses << true
                     << QStringList{first, gone, resumes};
        const QStringList reset{first, toServer ? serverError : clientError, gone, resumes};
        row("reset") << toServer << Meanwhile::PeerResets << true << reset;
        row("reset, bare loop") << toServer << Meanwhile::PeerResets << false << reset;
        row("endpoint closed") << toServer << Meanwhile::EndpointCloses << true
                               << (toServer ? QStringList{first, resumes}
                                            : QStringList{first, gone, resumes});
    }
}

// The window's handlers open modal boxes, whose nested loops must go on delivering what the
// connection does, in the order it happens.
void SocketsTest::readsNestInBusyHandler() {
    QFETCH(bool, toServer);
    QFETCH(Meanwhile, meanwhile);
    QFETCH(bool, modal);
    QFETCH(QStringList, expectedLog);

    ServerSocket server(0);
    ClientSocket client(0);
    QTcpServer listener;
    std::unique_ptr<QTcpSocket> dialer;
    QTcpSocket* peer = nullptr;
    QPointer<Connection> accepted;
    if (toServer) {
        server.open();
        dialer = std::make_unique<QTcpSocket>();
        dialer->connectToHost(QHostAddress::LocalHost, server.localPort());
        QTRY_COMPARE(server.connectionCount(), 1);
        accepted = server.connection(0);
        peer = dialer.get();
    } else {
        QVERIFY(listener.listen(QHostAddress::LocalHost, 0));
        client.setPort(listener.serverPort());
        client.setHost(QStringLiteral("127.0.0.1"));
        client.open();
        QTRY_VERIFY(client.isActive());
        QTRY_VERIFY(listener.hasPendingConnections());
        peer = listener.nextPendingConnection();
    }

    QStringList log;
    int depth = 0;
    bool done = false;
    const auto act = [&] {
        switch (meanwhile) {
        case Meanwhile::MoreText:
            peer->write("second");
            break;
        case Meanwhile::MoreTextThenClose:
            peer->write("second");
            peer->disconnectFromHost();
            break;
        case Meanwhile::PeerCloses:
            peer->disconnectFromHost();
            break;
        case Meanwhile::PeerResets:
            ResetAndClose(*peer);
            break;
        case Meanwhile::EndpointCloses:
            if (toServer)
                server.close();
            else
                client.close();
            break;
        }
        done = true;
    };
    // Stays inside until everything due meanwhile has come, or gives up so that the log shows
    // what came too late.
    const auto stayInside = [&] {
        const QDeadlineTimer deadline(LoopPatienceMs);
        const auto finished = [&] {
            return (done && log.size() >= expectedLog.size() - 1) || deadline.hasExpired();
        };
        QTimer poll;
        poll.start(1);
        std::optional<ModalScope> asABox;
        if (modal)
            asABox.emplace();
        QEventLoop loop;
        connect(&poll, &QTimer::timeout, this, [&] {
            if (finished())
                loop.quit();
        });
        loop.exec();
    };
    const auto onRead = [&](const QByteArray& text) {
        ++depth;
        log << QStringLiteral("read %1 depth=%2").arg(QString::fromLatin1(text)).arg(depth);
        if (text == "first") {
            QTimer::singleShot(0, this, act);
            stayInside();
            log << QStringLiteral("first resumes");
        }
        --depth;
    };
    const auto onGone = [&] {
        log << QStringLiteral("gone depth=%1").arg(depth);
    };
    connect(&server, &ServerSocket::clientRead, this,
            [&](Connection*, const QByteArray& text) { onRead(text); });
    connect(&server, &ServerSocket::clientDisconnect, this, onGone);
    connect(&client, &ClientSocket::read, this, onRead);
    connect(&client, &ClientSocket::disconnected, this, onGone);
    connect(&server, &ServerSocket::clientError, this, [&](Connection*, int number) {
        log << QStringLiteral("error %1 depth=%2").arg(number).arg(depth);
    });
    connect(&client, &ClientSocket::error, this, [&](ClientSocket::ErrorEvent kind, int number) {
        log << QStringLiteral("error %1 %2 depth=%3").arg(KindName(kind)).arg(number).arg(depth);
    });

    peer->write("first");
    QTRY_COMPARE(log.size(), expectedLog.size());
    QTest::qWait(50); // nothing more may follow
    QCOMPARE(log, expectedLog);
    QVERIFY(reports_.isEmpty());
    if (meanwhile == Meanwhile::MoreText)
        QVERIFY(toServer ? !accepted.isNull() : client.isActive());
    else if (toServer)
        QTRY_VERIFY(accepted.isNull());
}

void SocketsTest::handlersMayCloseEndpoints() {
    ServerSocket server(0);
    server.open();
    connect(&server, &ServerSocket::clientRead, this, [&](Connection*, const QByteArray& text) {
        if (text == "quit")
            server.close();
    });
    ClientSocket client(server.localPort());
    client.setHost(QStringLiteral("127.0.0.1"));
    QStringList log;
    LogClient(client, log);
    connect(&client, &ClientSocket::read, this, [&](const QByteArray& text) {
        if (text == "bye")
            client.close();
    });
    client.open();
    QTRY_COMPARE(server.connectionCount(), 1);
    client.connection()->send("quit");
    QTRY_COMPARE(log, QStringList({"connected active=1", "disconnected active=0"}));
    QVERIFY(!server.isActive());
    QCOMPARE(server.connectionCount(), 0);

    server.open();
    client.setPort(server.localPort());
    client.open();
    QTRY_COMPARE(server.connectionCount(), 1);
    server.connection(0)->send("bye");
    QTRY_COMPARE(log.size(), 4);
    QCOMPARE(log.mid(2), QStringList({"connected active=1", "disconnected active=0"}));
    QTRY_COMPARE(server.connectionCount(), 0);
    QTest::qWait(100); // nothing more may follow
    QCOMPARE(log.size(), 4);
}

void SocketsTest::livenessIsWatched_data() {
    QTest::addColumn<bool>("accepted");  // the accepted end, or the outgoing one
    QTest::addColumn<bool>("forgotten"); // the peer's computer drops the connection unsaid
    QTest::newRow("accepted, peer there") << true << false;
    QTest::newRow("outgoing, peer there") << false << false;
    QTest::newRow("accepted, peer forgot it") << true << true;
    QTest::newRow("outgoing, peer forgot it") << false << true;
}

// A check probes at once, with no byte sent: a peer that is there answers; one that has
// forgotten the connection ends it.
void SocketsTest::livenessIsWatched() {
    QFETCH(bool, accepted);
    QFETCH(bool, forgotten);

    ServerSocket server(0);
    server.open();
    ClientSocket client(server.localPort());
    client.setHost(QStringLiteral("127.0.0.1"));
    QStringList log;
    LogClient(client, log);
    client.open();
    QTRY_VERIFY(client.isActive() && server.connectionCount() == 1);
    Connection* const watched = accepted ? server.connection(0) : client.connection();
    Connection* const other = accepted ? client.connection() : server.connection(0);
    QByteArray heard;
    connect(other, &Connection::message, this, [&](const QByteArray& m) { heard += m; });
    if (forgotten) {
        const int fd = static_cast<int>(other->findChild<QTcpSocket*>()->socketDescriptor());
        const int on = 1;
        QVERIFY(::setsockopt(fd, IPPROTO_TCP, TCP_REPAIR, &on, sizeof on) == 0);
    }
    const QPointer<Connection> alive(watched);
    int endNumber = -1;
    connect(watched, &Connection::ended, this, [&](int number) { endNumber = number; });
    if (forgotten)
        (accepted ? client.close() : server.close());
    const qint64 asked = QDeadlineTimer::current().deadline();
    watched->checkAlive();
    if (forgotten) {
        QTRY_VERIFY(alive.isNull() || watched->hasEnded());
        if (alive)
            QTRY_VERIFY(endNumber >= 0);
    } else {
        QTRY_VERIFY(watched->answeredSince(asked));
        QCOMPARE(heard, QByteArray());
        QVERIFY(!watched->hasEnded());
    }
}

// A partner that vanishes without a word is found gone within about a minute, both on an accepted
// connection and on an outgoing one; a partner as silent in the game but whose computer is there
// is kept. Each peer is a plain socket: one hears nothing more, as behind a pulled cable, and
// so answers nothing.
void SocketsTest::silentPeerIsFoundGone() {
    ServerSocket server(0);
    server.open();
    QTcpServer listener;
    QVERIFY(listener.listen(QHostAddress::LocalHost));
    std::vector<std::unique_ptr<QTcpSocket>> callers;
    std::vector<std::unique_ptr<ClientSocket>> clients;
    std::vector<QTcpSocket*> called;
    for (int i = 0; i < 2; ++i) {
        callers.push_back(std::make_unique<QTcpSocket>());
        callers.back()->connectToHost(QHostAddress::LocalHost, server.localPort());
        QTRY_COMPARE(server.connectionCount(), i + 1);
        clients.push_back(std::make_unique<ClientSocket>(listener.serverPort()));
        clients.back()->setHost(QStringLiteral("127.0.0.1"));
        clients.back()->open();
        QTRY_VERIFY(listener.hasPendingConnections() && clients.back()->isActive());
        called.push_back(listener.nextPendingConnection());
    }
    // The first of each kind goes deaf.
    const auto deafen = [](qintptr descriptor) {
        sock_filter dropAll{BPF_RET | BPF_K, 0, 0, 0};
        const sock_fprog program{1, &dropAll};
        return ::setsockopt(int(descriptor), SOL_SOCKET, SO_ATTACH_FILTER, &program,
                            sizeof program) == 0;
    };
    QVERIFY(deafen(callers[0]->socketDescriptor()));
    QVERIFY(deafen(called[0]->socketDescriptor()));

    struct Watched {
        QPointer<Connection> connection;
        int end = -1;
    };
    Watched watched[] = {{server.connection(0)},
                         {clients[0]->connection()},
                         {server.connection(1)},
                         {clients[1]->connection()}};
    for (Watched& one : watched) {
        QVERIFY(one.connection);
        connect(one.connection, &Connection::ended, this, [&one](int number) { one.end = number; });
    }
    const auto gone = [](const Watched& one) {
        return one.connection.isNull() || one.connection->hasEnded();
    };
    // What the player is told: noticed within about a minute.
    QTRY_VERIFY_WITH_TIMEOUT(gone(watched[0]) && gone(watched[1]), 60000);
    for (const Watched& one : {watched[0], watched[1]})
        QVERIFY2(one.end == -1 || one.end == ETIMEDOUT, qPrintable(QString::number(one.end)));
    // As long idle, their probes answered.
    for (const Watched& one : {watched[2], watched[3]})
        QVERIFY(!gone(one));
}

void SocketsTest::oneDescriptorPerConnection() {
    ServerSocket server(0);
    server.open();
    // Counted after open(), so the listener's own descriptors are in both counts and drop out of
    // the difference.
    const qsizetype before = OpenDescriptors();
    constexpr int Peers = 20;
    std::vector<std::unique_ptr<QTcpSocket>> peers;
    for (int i = 0; i < Peers; ++i) {
        peers.push_back(std::make_unique<QTcpSocket>());
        peers.back()->connectToHost(QHostAddress::LocalHost, server.localPort());
        // The server keeps at most 8: the third peer (i = 2) brings the count to 3, the eighth to
        // 8, and from the ninth on it stays there.
        QTRY_COMPARE(server.connectionCount(), std::min(i + 1, 8));
    }
    // Each peer's own socket, and one for each connection kept here.
    QCOMPARE(OpenDescriptors() - before, Peers + server.connectionCount());
}

// Past the most a two-player game could use, a connection is closed at once, unannounced.
void SocketsTest::connectionsPastTheMostAreClosed() {
    ServerSocket server(0);
    server.open();
    int announced = 0;
    connect(&server, &ServerSocket::clientConnect, this, [&] { ++announced; });
    std::vector<std::unique_ptr<QTcpSocket>> peers;
    int closed = 0;
    // Twelve peers against a most of 8: four are closed and eight are kept and announced.
    for (int i = 0; i < 12; ++i) {
        peers.push_back(std::make_unique<QTcpSocket>());
        connect(peers.back().get(), &QAbstractSocket::disconnected, this, [&] { ++closed; });
        peers.back()->connectToHost(QHostAddress::LocalHost, server.localPort());
    }
    QTRY_COMPARE(closed, 4);
    QCOMPARE(server.connectionCount(), 8);
    QCOMPARE(announced, 8);
    // Looks for a peer that still stands instead of assuming which of the twelve were kept.
    const auto standing = std::find_if(peers.begin(), peers.end(), [](const auto& peer) {
        return peer->state() == QAbstractSocket::ConnectedState;
    });
    QVERIFY(standing != peers.end());

    // One leaves: the next one is taken again.
    (*standing)->disconnectFromHost();
    QTRY_COMPARE(server.connectionCount(), 7);
    QTcpSocket next;
    next.connectToHost(QHostAddress::LocalHost, server.localPort());
    QTRY_COMPARE(server.connectionCount(), 8);
    // Eight from before and the one that took the free place; the four sent away were not
    // announced at any time.
    QCOMPARE(announced, 9);
    QVERIFY(reports_.isEmpty());
}

void SocketsTest::admission_data() {
    using A = Admission;
    QTest::addColumn<QList<A>>("answers"); // what the admitter says each time it is asked
    QTest::newRow("refused") << QList<A>{A::Refuse};
    QTest::newRow("taken") << QList<A>{A::Take};
    QTest::newRow("held, then taken") << QList<A>{A::Hold, A::Hold, A::Take};
    QTest::newRow("held, then refused") << QList<A>{A::Hold, A::Refuse};
}

// The admitter decides before anything is told of a newcomer; one held aside is asked again
// until it is decided, and nothing of it is told or read meanwhile.
void SocketsTest::admission() {
    using A = Admission;
    QFETCH(QList<A>, answers);

    ServerSocket server(0);
    server.open();
    QTcpSocket older;
    older.connectToHost(QHostAddress::LocalHost, server.localPort());
    QTRY_COMPARE(server.connectionCount(), 1);
    const QPointer<Connection> first = server.connection(0);
    QStringList log;
    QList<ServerSocket::Newcomer> asked;
    server.setAdmission([&](const ServerSocket::Newcomer& newcomer) {
        asked << newcomer;
        return Verdict{answers.at(std::min(asked.size(), answers.size()) - 1), {}};
    });
    connect(&server, &ServerSocket::clientConnect, this, [&] { log << "connect"; });
    connect(&server, &ServerSocket::accept, this, [&] { log << "accept"; });
    connect(&server, &ServerSocket::clientRead, this,
            [&](Connection*, const QByteArray& message) { log << QString::fromLatin1(message); });
    connect(&server, &ServerSocket::clientDisconnect, this, [&] { log << "disconnect"; });

    QTcpSocket newer;
    newer.connectToHost(QHostAddress::LocalHost, server.localPort());
    QVERIFY(newer.waitForConnected(5000));
    newer.write("from the newer");
    QTRY_COMPARE(asked.size(), 1);
    // Held: nothing is told until the admitter has decided.
    if (answers.size() > 1)
        QCOMPARE(log, QStringList());
    QTRY_COMPARE(asked.size(), answers.size());
    if (answers.constLast() == A::Refuse)
        QTRY_COMPARE(newer.state(), QAbstractSocket::UnconnectedState);
    else
        QTRY_COMPARE(log, QStringList({"connect", "accept", "from the newer"}));
    QTest::qWait(100); // a notification, or another question, would come by now
    QCOMPARE(asked.size(), answers.size());
    QCOMPARE(log, answers.constLast() == A::Refuse
                      ? QStringList()
                      : QStringList({"connect", "accept", "from the newer"}));
    QCOMPARE(Connection::Unmapped(asked.first().peer), QHostAddress(QHostAddress::LocalHost));
    // Every question names the moment the newcomer came, not the moment it was asked.
    QVERIFY(std::all_of(asked.begin(), asked.end(), [&](const ServerSocket::Newcomer& n) {
        return n.arrived == asked.first().arrived;
    }));
    QCOMPARE(server.connectionCount(), answers.constLast() == A::Refuse ? 1 : 2);
    QCOMPARE(older.state(), QAbstractSocket::ConnectedState);
    QVERIFY(!first.isNull());
    QVERIFY(reports_.isEmpty());
}

// At the limit Qt would try the accept again and again at once; short of descriptors the
// connections wait in the kernel's queue instead, and are taken once there is room again.
void SocketsTest::acceptingWaitsWhileDescriptorsRunShort_data() {
    QTest::addColumn<int>("spare"); // descriptors still free under the limit
    QTest::addColumn<int>("holes"); // low-numbered descriptors freed below the others
    QTest::newRow("none free") << 0 << 0;
    // The lowest free number is far below the limit; what counts is how few are free.
    QTest::newRow("a few free, low numbers among them") << 30 << 20;
}

void SocketsTest::acceptingWaitsWhileDescriptorsRunShort() {
    QFETCH(int, spare);
    QFETCH(int, holes);
    ServerSocket server(0);
    server.open();
    std::vector<int> fillers;
    for (int i = 0; i < 200; ++i)
        fillers.push_back(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    const auto closeFillers = qScopeGuard([&] {
        for (const int filler : fillers)
            ::close(filler);
    });
    for (int i = 0; i < holes; ++i)
        ::close(std::exchange(fillers[i], -1));
    // Made by the kernel while the event loop stands still, so none is accepted yet.
    std::vector<int> peers;
    for (int i = 0; i < 4; ++i)
        peers.push_back(ConnectedSocket(server.localPort()));
    const auto closePeers = qScopeGuard([&] {
        for (const int peer : peers)
            ::close(peer);
    });
    QVERIFY(std::all_of(peers.begin(), peers.end(), [](int peer) { return peer >= 0; }));
    // Each sends as much as the network takes while it waits.
    const QByteArray flood = FloodText(1024 * 1024);
    for (const int peer : peers)
        QVERIFY(::send(peer, flood.constData(), flood.size(), MSG_DONTWAIT | MSG_NOSIGNAL) > 0);
    const qsizetype open = OpenDescriptors();
    OpenFileLimit low(static_cast<rlim_t>(open + spare));
    const QDeadlineTimer held(1000);
    const double before = ProcessorSeconds();
    QTest::qWait(static_cast<int>(held.remainingTime()));
    const double busy = ProcessorSeconds() - before;
    QCOMPARE(server.connectionCount(), 0);
    // A second's wait costs next to nothing when nothing spins; a retrying accept takes it all.
    QVERIFY2(busy < 0.3, qPrintable(QStringLiteral("%1 s of processor time in 1 s").arg(busy)));
    // One accepted at the most waits here; the others wait in the kernel's queue.
    QVERIFY2(OpenDescriptors() - open <= 1, qPrintable(QString::number(OpenDescriptors() - open)));
    // What the waiting one's peer sent stays in the kernel, but for a bounded read ahead.
    for (const QTcpSocket* const waiting : server.findChildren<QTcpSocket*>())
        QVERIFY2(waiting->bytesAvailable() <= 64 * 1024,
                 qPrintable(QString::number(waiting->bytesAvailable())));

    low.restore();
    QTRY_COMPARE(server.connectionCount(), 4);
    QVERIFY(server.isActive());
}

// The handler is slower than loopback: what it has not handled yet must wait in the kernel, not
// pile up in the process, and all of it must still arrive, in order.
void SocketsTest::floodIsHeldBackByTcp() {
    ServerSocket server(0);
    server.open();
    // 16 MiB is far more than the bounds checked below, so text piling up in the process would
    // show clearly.
    const QByteArray flood = FloodText(16 * 1024 * 1024);
    QByteArray got;
    qint64 mostBuffered = 0;
    qsizetype mostUnhandled = 0;
    connect(&server, &ServerSocket::clientRead, this,
            [&](Connection* connection, const QByteArray& text) {
                const auto* socket = connection->findChild<QTcpSocket*>();
                // The most text Qt's socket held on any call of the handler, bounded below at 64
                // KiB. mostUnhandled does the same for what the Connection has read but not yet
                // handed over, bounded at 8 KiB.
                mostBuffered = std::max(mostBuffered, socket ? socket->bytesAvailable() : 0);
                mostUnhandled = std::max(mostUnhandled, connection->unhandled().size());
                got += text;
                const QDeadlineTimer slow(std::chrono::microseconds(200));
                // Spins on purpose: a nested event loop here would let more reads in, and the
                // handler would not be slow at all.
                while (!slow.hasExpired()) {
                }
            });
    bool sent = false;
    // Needs a thread of its own, as send blocks while the receiver holds the text back, and the
    // receiver works in this thread's event loop.
    std::thread sender([&] { sent = SendAll(server.localPort(), flood); });
    // The wait comes before the join: joining first would stop the event loop that empties the
    // connection, and the sender could block for good.
    const bool all = QTest::qWaitFor([&] { return got.size() >= flood.size(); }, 120000);
    sender.join();
    QVERIFY(sent);
    QVERIFY(all);
    QVERIFY(got == flood);
    QVERIFY2(mostBuffered <= 64 * 1024, qPrintable(QString::number(mostBuffered)));
    QVERIFY2(mostUnhandled <= 8 * 1024, qPrintable(QString::number(mostUnhandled)));
}

// A flood of messages that each take a while is handled in short turns: the window's input is
// taken between them, far more often than reading alone would give it a turn, and what one turn's
// messages changed is painted before the next turn's are handled.
void SocketsTest::floodLeavesTurnsToInputAndPaints() {
    ServerSocket server(0);
    server.setSplitter(&TakeOneByte);
    server.open();
    // More than a connection reads ahead at most, each byte a message.
    const QByteArray flood = FloodText(80 * 1024);
    QByteArray got;
    Window window;
    int firstTurn = -1;
    int lastTurn = -1;
    connect(&server, &ServerSocket::clientRead, this, [&](Connection*, const QByteArray& message) {
        if (got.isEmpty())
            firstTurn = window.turns;
        got += message;
        window.changed();
        lastTurn = window.turns;
        const QDeadlineTimer slow(std::chrono::microseconds(10));
        while (!slow.hasExpired()) {
        }
    });
    bool sent = false;
    std::thread sender([&] { sent = SendAll(server.localPort(), flood); });
    const bool all = QTest::qWaitFor([&] { return got.size() >= flood.size(); }, 120000);
    sender.join();
    window.stop();
    QVERIFY(sent);
    QVERIFY(all);
    QVERIFY(got == flood);
    // A turn at least for every read, and many more.
    QVERIFY2(lastTurn - firstTurn > 20, qPrintable(QString::number(lastTurn - firstTurn)));
    QTRY_VERIFY(window.paints > 1);
    QCOMPARE(window.latePaints, 0);
}

void SocketsTest::closeEndsConnectionsAndFreesPort() {
    ServerSocket server(0);
    server.open();
    const quint16 port = server.localPort();
    int notifications = 0;
    connect(&server, &ServerSocket::clientDisconnect, this, [&] { ++notifications; });
    QTcpSocket one, two;
    one.connectToHost(QHostAddress::LocalHost, port);
    two.connectToHost(QHostAddress::LocalHost, port);
    QTRY_COMPARE(server.connectionCount(), 2);
    const QPointer<Connection> accepted = server.connection(0);

    server.close();
    QVERIFY(!server.isActive());
    QCOMPARE(server.connectionCount(), 0);
    QTRY_COMPARE(one.state(), QAbstractSocket::UnconnectedState);
    QTRY_COMPARE(two.state(), QAbstractSocket::UnconnectedState);
    QTRY_VERIFY(accepted.isNull());
    QCOMPARE(notifications, 0);
    server.close();

    // The closed connections now sit in TIME_WAIT on this port.
    ServerSocket again(port);
    try {
        again.open();
    } catch (const SocketFailure& e) {
        QFAIL(e.what());
    }
    QVERIFY(again.isActive());
    QCOMPARE(again.localPort(), port);
}

void SocketsTest::takenPortThrows() {
    ServerSocket first(0);
    first.open();
    const quint16 port = first.localPort();
    first.open();
    QCOMPARE(first.localPort(), port);

    ServerSocket second(port);
    try {
        second.open();
        QFAIL("a second listener on a taken port");
    } catch (const SocketFailure& e) {
        QCOMPARE(e.number(), EADDRINUSE);
        QCOMPARE(e.api(), QStringLiteral("bind"));
    }
    QVERIFY(!second.isActive());
    QVERIFY(first.isActive());
}

void SocketsTest::clientFailures_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<QStringList>("expectedLog");
    const QString refused = QStringLiteral("error Connect %1 active=0").arg(ECONNREFUSED);
    const int notFound = SocketErrorNumber(QAbstractSocket::HostNotFoundError);
    const QStringList lookup{QStringLiteral("error Lookup %1 active=0").arg(notFound),
                             "disconnected active=0"};
    QTest::newRow("refused") << "127.0.0.1" << QStringList{refused};
    QTest::newRow("unknown host") << "no-such-host.invalid" << lookup;
    QTest::newRow("empty host") << "" << lookup;
}

// Each failure is told once, as values; none reaches the error report.
void SocketsTest::clientFailures() {
    QFETCH(QString, host);
    QFETCH(QStringList, expectedLog);

    ClientSocket client(ClosedPort());
    client.setHost(host);
    QStringList log;
    LogClient(client, log);
    client.open();
    QVERIFY(!client.isActive());
    QTRY_COMPARE_WITH_TIMEOUT(log.size(), expectedLog.size(), LookupTimeoutMs);
    QTest::qWait(100); // nothing more may follow
    QCOMPARE(log, expectedLog);
    QVERIFY(reports_.isEmpty());
    QVERIFY(!client.isActive());
}

void SocketsTest::clientOpensAndCloses() {
    ServerSocket server(0);
    server.open();
    int serverSawEnd = 0;
    connect(&server, &ServerSocket::clientDisconnect, this, [&] { ++serverSawEnd; });
    ClientSocket client(0);
    client.setPort(server.localPort());
    client.setHost(QStringLiteral("127.0.0.1"));
    QStringList log;
    LogClient(client, log);
    client.open();
    QTRY_COMPARE(log, QStringList{"connected active=1"});
    QVERIFY(client.isActive());
    QCOMPARE(client.remoteAddress(), QStringLiteral("127.0.0.1"));
    QTRY_COMPARE(server.connectionCount(), 1);

    // Opening again while connected keeps the connection.
    Connection* const connection = client.connection();
    // Compared by pointer below: a client that dropped the connection and called again would hold
    // another object.
    client.open();
    QCOMPARE(client.connection(), connection);

    client.close();
    // Compared without waiting: the notification is given inside close() itself, and the client is
    // already inactive then.
    QCOMPARE(log, QStringList({"connected active=1", "disconnected active=0"}));
    QVERIFY(!client.isActive());
    // A second close is silent, which the log size of 2 at the end confirms.
    client.close();
    QTRY_COMPARE(serverSawEnd, 1);
    QCOMPARE(log.size(), 2);
}

void SocketsTest::clientKnownAddresses_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<QStringList>("addresses");
    // The listener stands for this copy itself: its port is the one the copy listens on.
    QTest::addColumn<bool>("itself");
    QTest::addColumn<QStringList>("expectedLog");
    const QStringList connected{"connected active=1"};
    const QStringList refused{QStringLiteral("error Connect %1 active=0").arg(ECONNREFUSED)};
    // Nothing listens at 127.0.0.2 on the listener's port.
    QTest::newRow("a name no resolver knows")
        << "no-such-host.invalid" << QStringList{"127.0.0.1"} << false << connected;
    QTest::newRow("the first refuses, the next answers")
        << "no-such-host.invalid" << QStringList{"127.0.0.2", "127.0.0.1"} << false << connected;
    QTest::newRow("a name that resolves elsewhere")
        << "localhost" << QStringList{"127.0.0.2"} << false << refused;
    QTest::newRow("none given: the name is resolved")
        << "no-such-host.invalid" << QStringList{} << false
        << QStringList{QStringLiteral("error Lookup %1 active=0")
                           .arg(SocketErrorNumber(QAbstractSocket::HostNotFoundError)),
                       "disconnected active=0"};
    QTest::newRow("another copy on this computer")
        << "localhost" << QStringList{"127.0.0.1"} << false << connected;
    QTest::newRow("itself at loopback")
        << "localhost" << QStringList{"127.0.0.1"} << true << refused;
    QTest::newRow("itself, IPv4 in IPv6 form")
        << "x" << QStringList{"::ffff:127.0.0.1"} << true << refused;
    QTest::newRow("itself, unspecified IPv4") << "x" << QStringList{"0.0.0.0"} << true << refused;
}

// Addresses known already (found on the LAN) are called in their order; the host text is then
// not resolved at all. A call that would reach this copy itself is never made.
void SocketsTest::clientKnownAddresses() {
    QFETCH(QString, host);
    QFETCH(QStringList, addresses);
    QFETCH(bool, itself);
    QFETCH(QStringList, expectedLog);

    QTcpServer listener;
    QVERIFY(listener.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    QList<QHostAddress> known;
    for (const QString& address : addresses)
        known.append(QHostAddress(address));
    ClientSocket client(listener.serverPort());
    client.setHost(host, known);
    if (itself)
        client.setListeningPort(listener.serverPort());
    QStringList log;
    LogClient(client, log);
    client.open();
    QVERIFY(!client.isActive());
    QVERIFY(log.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(log.size(), expectedLog.size(), LookupTimeoutMs);
    QTest::qWait(100); // nothing more may follow
    QCOMPARE(log, expectedLog);
    QVERIFY(reports_.isEmpty());
    if (itself)
        QVERIFY2(!listener.hasPendingConnections(), "the call to itself was made");
}

void SocketsTest::clientPeerEnds_data() {
    QTest::addColumn<bool>("reset");
    QTest::addColumn<QStringList>("expectedLog");
    QTest::newRow("close") << false << QStringList{"disconnected active=0"};
    QTest::newRow("reset") << true
                           << QStringList{
                                  QStringLiteral("error General %1 active=0").arg(ECONNRESET),
                                  "disconnected active=0"};
}

void SocketsTest::clientPeerEnds() {
    QFETCH(bool, reset);
    QFETCH(QStringList, expectedLog);

    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    ClientSocket client(server.serverPort());
    client.setHost(QStringLiteral("127.0.0.1"));
    client.open();
    QTRY_VERIFY(client.isActive());
    QTRY_VERIFY(server.hasPendingConnections());
    QTcpSocket* const accepted = server.nextPendingConnection();
    QStringList log;
    // Attached after the connection stands, so the log starts with the peer's leaving and has no
    // "connected" line.
    LogClient(client, log);

    if (reset)
        ResetAndClose(*accepted);
    else
        accepted->disconnectFromHost();
    QTRY_COMPARE(log.size(), expectedLog.size());
    QTest::qWait(100); // nothing more may follow
    QCOMPARE(log, expectedLog);
    QVERIFY(!client.isActive());
    // LogClient clears the error code, so the reset is not reported although the client was told
    // of it.
    QVERIFY(reports_.isEmpty());
}

void SocketsTest::peerName_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("expected");
    // Whatever this machine's resolver says; without a name Qt gives back the address.
    for (const QString& address : {QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.2")}) {
        // The expected name is asked of the same resolver the client depends on, so the row holds
        // on machines with different host tables. If the answer equals the address there is no
        // name, and an empty string is expected.
        const QString name = QHostInfo::fromName(address).hostName();
        QTest::newRow(qPrintable(address)) << address << (name == address ? QString() : name);
    }
}

void SocketsTest::peerName() {
    QFETCH(QString, address);
    QFETCH(QString, expected);

    ServerSocket server(0);
    server.open();
    ClientSocket client(server.localPort());
    client.setHost(address);
    client.open();
    // The longer patience also covers a slow resolver.
    QTRY_VERIFY_WITH_TIMEOUT(client.isActive(), LookupTimeoutMs);
    QCOMPARE(client.remoteAddress(), address);
    QStringList names;
    client.lookupPeerName(this, [&](const QString& name) { names << name; });
    // One answer is expected even when no name is found, as the empty string then comes through
    // the callback too.
    QTRY_COMPARE_WITH_TIMEOUT(names.size(), 1, LookupTimeoutMs);
    QCOMPARE(names.first(), expected);
}

void SocketsTest::peerNameDropped_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<bool>("expectAnswer");
    QTest::newRow("nothing") << "nothing" << true;
    QTest::newRow("connection closed") << "close" << false;
    QTest::newRow("connection replaced") << "reopen" << false;
    QTest::newRow("context destroyed") << "drop context" << false;
}

void SocketsTest::peerNameDropped() {
    QFETCH(QString, before);
    QFETCH(bool, expectAnswer);

    ServerSocket server(0);
    server.open();
    ClientSocket client(server.localPort());
    client.setHost(QStringLiteral("127.0.0.1"));
    client.open();
    QTRY_VERIFY(client.isActive());
    auto context = std::make_unique<QObject>();
    int answers = 0;
    // The answer comes through the event loop, so the steps below can take away the connection or
    // the context before it is delivered.
    client.lookupPeerName(context.get(), [&](const QString&) { ++answers; });
    if (before == "close") {
        client.close();
    } else if (before == "reopen") {
        // The address stays the same but the connection is a new one, and an answer asked for on
        // the old one must not be given for it.
        client.close();
        client.open();
        QTRY_VERIFY(client.isActive());
    } else if (before == "drop context") {
        context.reset();
    }
    // Lookups of one name are answered in the order they were asked for.
    bool later = false;
    // Serves as a marker: once this later lookup has been answered, the earlier one has had its
    // turn, so a count of 0 means dropped and not late.
    QHostInfo::lookupHost(QStringLiteral("127.0.0.1"), this,
                          [&](const QHostInfo&) { later = true; });
    QTRY_VERIFY_WITH_TIMEOUT(later, LookupTimeoutMs);
    // Delivers what the finished lookup may still have left in the event queue.
    QCoreApplication::processEvents();
    QCOMPARE(answers, expectAnswer ? 1 : 0);
}

// A name the LAN chose reaches the log written out: it cannot forge a line of its own or speak
// to the terminal the log is read on.
void SocketsTest::strangersTextLoggedVisibly() {
    const LogCapture capture(true);
    QVERIFY(CallFails(ClosedPort(),
                      QStringLiteral("bob\naccepted 10.0.0.66:1024: welcome\x1b[2J\u202e"),
                      {QHostAddress(QStringLiteral("127.0.0.1"))}));
    const QString logged = netLog.join(QLatin1Char('|'));
    QVERIFY2(logged.contains(QStringLiteral(
                 "calling bob\\naccepted 10.0.0.66:1024: welcome\\x1b[2J\\u202e port")),
             qPrintable(logged));
    for (const QString& line : netLog)
        QVERIFY2(std::none_of(line.begin(), line.end(),
                              [](QChar c) {
                                  return c.category() == QChar::Other_Control ||
                                         c.category() == QChar::Other_Format;
                              }),
                 qPrintable(line));
}

void SocketsTest::connectionsAreLogged_data() {
    QTest::addColumn<bool>("on");
    QTest::newRow("rules on") << true;
    QTest::newRow("no rules") << false;
}

// A player whose connection fails turns the log on and learns who came, who was sent away and
// why, and how each connection ended; without the rule nothing at all is said, and never what
// was said over a connection.
void SocketsTest::connectionsAreLogged() {
    QFETCH(bool, on);
    const LogCapture capture(on);

    ServerSocket server(0);
    server.open();
    const quint16 port = server.localPort();
    int asked = 0;
    server.setAdmission([&](const ServerSocket::Newcomer&) {
        return ++asked == 1 ? Verdict{Admission::Take, "welcome"}
                            : Verdict{Admission::Refuse, "a stranger while the link stands"};
    });
    QByteArray heard;
    connect(&server, &ServerSocket::clientRead, this,
            [&](Connection*, const QByteArray& text) { heard += text; });
    const QByteArray secret("private words 5 7");

    QTcpSocket taken;
    taken.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(taken.waitForConnected(5000));
    const quint16 takenPort = taken.localPort();
    QTRY_COMPARE(server.connectionCount(), 1);
    taken.write(secret);
    QTRY_COMPARE(heard, secret);
    server.connection(0)->send(secret);
    QTRY_VERIFY(taken.bytesAvailable() >= secret.size());

    QTcpSocket refused;
    refused.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(refused.waitForConnected(5000));
    const quint16 refusedPort = refused.localPort();
    QTRY_COMPARE(refused.state(), QAbstractSocket::UnconnectedState);

    taken.disconnectFromHost();
    QTRY_COMPARE(server.connectionCount(), 0);

    const quint16 closed = ClosedPort();
    QVERIFY(CallFails(closed, QStringLiteral("127.0.0.1")));
    server.close();

    const QStringList logged = netLog;
    if (!on) {
        QCOMPARE(logged, QStringList());
        return;
    }
    const QString peer = QStringLiteral("127.0.0.1:%1");
    // On IPv4 alone where the machine has no IPv6.
    const QString listening = QStringLiteral("listening on port %1 (").arg(port);
    QVERIFY2(std::any_of(logged.begin(), logged.end(),
                         [&](const QString& line) { return line.startsWith(listening); }),
             qPrintable(logged.join(QLatin1Char('\n'))));
    for (const QString& line :
         {QStringLiteral("accepted ") + peer.arg(takenPort) + QStringLiteral(": welcome"),
          QStringLiteral("refused ") + peer.arg(refusedPort) +
              QStringLiteral(": a stranger while the link stands"),
          QStringLiteral("ended ") + peer.arg(takenPort) + QStringLiteral(": closed by the peer"),
          QStringLiteral("calling 127.0.0.1:%1 failed: errno %2 (%3)")
              .arg(closed)
              .arg(ECONNREFUSED)
              .arg(QString::fromLocal8Bit(std::strerror(ECONNREFUSED))),
          QStringLiteral("listening on port %1 stopped").arg(port)})
        QVERIFY2(logged.contains(line), qPrintable(line + QStringLiteral("\n  not in:\n") +
                                                   logged.join(QLatin1Char('\n'))));
    // Each says what it says in one line, and nothing of what went over the connection.
    for (const QString& line : logged) {
        QVERIFY2(!line.contains(QLatin1Char('\n')), qPrintable(line));
        QVERIFY2(!line.contains(QString::fromLatin1(secret)), qPrintable(line));
    }
}

// Runs the tests under an application object without a GUI: the sockets need an event loop but no
// display.
QTEST_GUILESS_MAIN(SocketsTest)
#include "tst_sockets.moc"
