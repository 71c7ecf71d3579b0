// SPDX-License-Identifier: MIT
#include "support/rawpeer.h"

#include <QHostAddress>
#include <QTest>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include "support/linkedwindows.h"

namespace {

// Plays the remote end of a connection for tests that run a window in the same process. Both ways
// of connecting go through take, which moves a raw descriptor into the QTcpSocket. Bytes gather in
// received_ across calls, so the receiving methods answer with everything since the peer was made,
// not just the newest part. The waits let events run, since the window needs them to react, and
// give up after WaitMs.
constexpr int WaitMs = 5000;

} // namespace

bool RawPeer::take(const QHostAddress& to, quint16 port, const QHostAddress& from) {
    QString problem;
    std::unique_ptr<RawConnection> made = RawConnection::Connect(
        to.toString(), port, problem, from.isNull() ? QString() : from.toString());
    if (!made) {
        qWarning("%s", qPrintable(problem));
        return false;
    }
    // From here the QTcpSocket holds the descriptor and closes it.
    return socket.setSocketDescriptor(made->release());
}

bool RawPeer::connectTo(const TForm1& window, const QHostAddress& address) {
    // Taken before connecting: a window that already had 1 accepted call must reach exactly 2.
    const int before = AcceptedCalls(window);
    return take(address, ListeningPort(window), {}) &&
           WaitLettingEventsRun([&] { return AcceptedCalls(window) == before + 1; }, WaitMs);
}

bool RawPeer::connectFrom(const QHostAddress& from, quint16 port) {
    return take(QHostAddress(QHostAddress::LocalHost), port, from);
}

bool RawPeer::vanish() {
    const int descriptor = static_cast<int>(socket.socketDescriptor());
    const int on = 1;
    // In repair mode Linux closes a socket without a FIN or RST, which keeps the abort below
    // silent.
    if (::setsockopt(descriptor, IPPROTO_TCP, TCP_REPAIR, &on, sizeof on) != 0)
        return false;
    socket.abort();
    return true;
}

bool RawPeer::closedByOtherSide() {
    return WaitLettingEventsRun(
        [this] {
            // Drained inside the check, so that bytes arriving just before the close are kept.
            received_ += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        },
        WaitMs);
}

void RawPeer::send(const QByteArray& bytes) {
    socket.write(bytes);
    socket.flush();
}

QByteArray RawPeer::receive(qsizetype count) {
    return receiveUntil([count](const QByteArray& got) { return got.size() >= count; });
}

QByteArray RawPeer::receiveUntil(const std::function<bool(const QByteArray&)>& enough) {
    // Short of it after the wait, the caller's comparison shows what did arrive.
    [[maybe_unused]] const bool complete = WaitLettingEventsRun(
        [&] {
            received_ += socket.readAll();
            return enough(received_);
        },
        WaitMs);
    return received_;
}

QByteArray RawPeer::receivedSoFar() {
    QTest::qWait(50);
    received_ += socket.readAll();
    return received_;
}

PeerListener::PeerListener(RawPeer& peer, const QHostAddress& address, quint16 port)
    : peer_(peer) {
    listen(address, port);
}

void PeerListener::incomingConnection(qintptr descriptor) {
    peer_.socket.setSocketDescriptor(descriptor);
}
