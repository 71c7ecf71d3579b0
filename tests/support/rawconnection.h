// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <limits>
#include <memory>

class NetworkNamespace;

// `text` as the wire carries it, in Windows-1251, written here apart from the program's own code
// page so that a test does not take the program's word for it: Latin and Cyrillic letters, the
// rest as '?'.
QByteArray Windows1251(const QString& text);

// Waits until `done` holds or `timeoutMs` is up, letting the calling thread's events run
// meanwhile: a window in the same process must be able to answer. True when `done` came.
bool WaitLettingEventsRun(const std::function<bool()>& done, int timeoutMs);

// Waits until the kernel has sent all that was written to `descriptor`, up to `timeoutMs`: a
// reset throws away what has not left yet.
bool KernelSentAll(int descriptor, int timeoutMs);
// Gives `descriptor` a zero linger time: closed, the kernel then sends a reset instead of a FIN,
// as a crashed or unplugged computer's connection ends.
void ResetOnClose(int descriptor);

// The peer's side of one TCP connection, from a plain socket speaking the wire: the test says
// byte for byte what goes out, when, and whether anything is read at all. Every wait has a
// deadline and lets the calling thread's events run, so the same peer serves a window in this
// process and a copy of the program on a computer of its own.
class RawConnection {
public:
    explicit RawConnection(int descriptor);
    ~RawConnection();
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    // Connects from inside `network`; `receiveBuffer` > 0 shrinks what this side takes in before
    // the sender has to wait. Null on failure, with `problem` saying why.
    static std::unique_ptr<RawConnection> ConnectFrom(const NetworkNamespace& network,
                                                      const QString& address, quint16 port,
                                                      QString& problem, int receiveBuffer = 0);
    // Connects from the test's own network, from the address `from` when one is given (any
    // 127.x.y.z is this computer too).
    static std::unique_ptr<RawConnection> Connect(const QString& address, quint16 port,
                                                  QString& problem, const QString& from = {});

    // Every byte, in order, waiting while the other side is slow; false if it could not be done.
    bool send(const QByteArray& bytes, int timeoutMs = 20000);
    // A chat line or a name as the wire carries it.
    bool sendText(const QString& text) { return send(Windows1251(text)); }
    // A send of no bytes at all: TCP carries nothing, and the other side must notice nothing.
    bool sendNothing();

    // Reads until `count` bytes in all have come since the last call, or the time is up, and
    // hands out what came.
    QByteArray receive(qsizetype count, int timeoutMs = 15000);
    // Reads until what came since the last call satisfies `enough`, or the time is up.
    QByteArray receiveUntil(const std::function<bool(const QByteArray&)>& enough, int timeoutMs);
    // Whatever comes within `ms`, e.g. to show that nothing more came.
    QByteArray receiveFor(int ms) { return receive(std::numeric_limits<qsizetype>::max(), ms); }
    // Bytes that arrived here and are still unread.
    int unread() const;

    // True once the other side has closed (FIN or reset), waiting up to `timeoutMs`.
    bool closedByPeer(int timeoutMs);
    // Waits until the kernel has nothing of ours left to send, up to `timeoutMs`.
    bool sentAll(int timeoutMs = 20000) const { return KernelSentAll(fd_, timeoutMs); }
    // Vanishes as a crashed or unplugged computer would: a reset instead of a FIN.
    void reset();
    void close();

    // Hands the connected descriptor over to whoever speaks on it from now on.
    int release();

private:
    int fd_ = -1;
};

// A plain listening socket, for the program to connect out to.
class RawListener {
public:
    explicit RawListener(int descriptor)
        : fd_(descriptor) {}
    ~RawListener();
    RawListener(const RawListener&) = delete;
    RawListener& operator=(const RawListener&) = delete;

    // Listens on `address` inside `network`; null on failure, with `problem` saying why.
    static std::unique_ptr<RawListener> ListenIn(const NetworkNamespace& network,
                                                 const QString& address, quint16 port,
                                                 QString& problem);

    // The next connection made to it, or null when none came in time.
    std::unique_ptr<RawConnection> accept(int timeoutMs = 15000);

private:
    int fd_ = -1;
};
