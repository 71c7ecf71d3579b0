// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractSocket>
#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <limits>
#include <optional>

class QTcpSocket;
class QTimer;

// One TCP connection to a peer, accepted or made: the listening and the outgoing endpoint both
// hand their established sockets to one of these. It owns the socket and the bytes received but
// not yet handled, cuts them into whole messages with the splitter it is given and delivers them
// one at a time, in order, through message().
//
// Messages are handled as their bytes are read, one after the other with no turn of the event
// loop between; bytes that come close behind a slice of reading wait for the next turn. Handlers
// may run a modal loop: what arrives meanwhile is delivered inside that nested loop, still in
// order. Work per turn of the event loop is bounded, so a flood cannot hold the window; the
// rest waits here for the next turn, after the paint of what this one changed. Bytes are taken from
// the network only as fast as their messages are handled, so a flooding peer is held back by TCP,
// not stored here.
//
// A peer that vanishes without a word is noticed by TCP itself within about a minute: the
// kernel probes an idle connection, and gives up on one whose probes or data go unanswered.
//
// The end of the connection (close, reset, failure) is reported through ended() only after every
// whole message received before it has been delivered; a partial message at the end is dropped.
class Connection : public QObject {
    Q_OBJECT

public:
    // Takes the next whole message off the front of `unhandled`, or leaves it alone and returns
    // std::nullopt when no whole message is there yet.
    using Splitter = std::function<std::optional<QByteArray>(QByteArray& unhandled)>;
    // The splitter that makes a message of whatever has arrived.
    static std::optional<QByteArray> TakeEverything(QByteArray& unhandled);

    using MessageHandler = std::function<void(Connection* connection, const QByteArray& bytes)>;
    using EndHandler = std::function<void(Connection* connection, int errorNumber)>;

    // Takes over a socket whose connection is established (or has just ended).
    Connection(QTcpSocket* socket, Splitter splitter, QObject* parent);
    ~Connection() override;

    // A new connection of `endpoint`, its parent, as both endpoints make theirs: its messages
    // and its end go to the handlers until the endpoint goes or disconnects from it.
    static Connection* Make(QTcpSocket* socket, Splitter splitter, QObject* endpoint,
                            MessageHandler onMessage, EndHandler onEnd);

    // The peer's address as text: dotted for IPv4, also for an IPv4 peer of an IPv6 socket;
    // still known after the end.
    QString remoteAddress() const { return address_; }
    QHostAddress peerAddress() const { return peer_; }
    quint16 peerPort() const { return port_; }
    // An IPv4 peer of the dual-stack listening socket comes as ::ffff:a.b.c.d; this is the IPv4
    // address all the same.
    static QHostAddress Unmapped(const QHostAddress& address);
    // Received bytes that hold no whole message yet.
    const QByteArray& unhandled() const { return unhandled_; }
    // From the moment the end is known, before it is reported.
    bool hasEnded() const { return endSeen_ || finished_; }
    // Also when the kernel knows the peer has closed or reset it, before Qt has said so.
    bool peerHasLeft() const;
    // Whether a send was refused because the connection was gone: the sender's error told of
    // the end already.
    bool sendFoundEnd() const { return sendFoundEnd_; }

    // Queues every byte in order and sends what the network takes at once. Throws SocketFailure
    // when the connection can take nothing, also once its end is known.
    void send(const QByteArray& bytes);
    // Ends the connection without reporting anything; queued bytes still go out.
    void close();

    // Has the kernel probe the peer now, with no byte of the game: a peer from which nothing
    // at all comes within a few seconds is taken for gone, and the connection ends with
    // ETIMEDOUT. Nothing while a check runs.
    void checkAlive();
    // Whether the peer was heard from (an answer to a check, or any acknowledgement) at or
    // after `since`, in milliseconds of the monotonic clock, and the connection still stands.
    // The kernel keeps the time of the last acknowledgement to a few milliseconds.
    bool answeredSince(qint64 since) const;

signals:
    void message(const QByteArray& bytes);
    // The errno of a reset or failure, 0 for a normal close. The last signal of this object.
    void ended(int errorNumber);

protected:
    // The rest of a flood, after the paint of the turn before.
    bool event(QEvent* event) override;

private:
    // Looks at the kernel's side of the connection while Qt still has its descriptor.
    void noteReset();
    void noteFailure(QAbstractSocket::SocketError error);
    void noteEnd(int errorNumber);
    void postDrain();
    void postSlice();
    // Drains at once while the window is idle, else in the next turn of the event loop.
    void readyToDrain();
    void drain();
    void checking();
    // Lets go of the socket: closed after a flush when the connection stood, else dropped.
    void releaseSocket();
    // Why the connection ended, for the log.
    QString endReason() const;

    QPointer<QTcpSocket> socket_;
    Splitter splitter_;
    QByteArray unhandled_;
    QString address_;
    QHostAddress peer_;
    quint16 port_ = 0;
    int endNumber_ = 0;
    bool resetSeen_ = false;
    bool endSeen_ = false;
    bool finished_ = false;
    bool drainPosted_ = false;
    bool floodWaiting_ = false;
    // Since the last slice of reading ended.
    QElapsedTimer sinceSlice_;
    bool sendFoundEnd_ = false;
    // When the running check of the peer began; the timer runs while it waits for an answer.
    qint64 checkStarted_ = 0;
    quint32 segmentsBeforeCheck_ = 0;
    // When a check last heard from the peer; never, before the first.
    qint64 answered_ = std::numeric_limits<qint64>::min();
    QTimer* check_ = nullptr;
    // Found gone by a check: dropped, not flushed.
    bool abandoned_ = false;
};
