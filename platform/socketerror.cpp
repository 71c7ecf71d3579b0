/*
 * Translates Qt socket failures into errno values and message texts, and looks after a
 * connection's last moments. The watch functions go in order: WatchSocket must duplicate the
 * descriptor while Qt still has it open, EndedByReset reads the TCP state through that duplicate,
 * and EndWatch closes it. Nothing is remembered here between calls, so the caller keeps the watch
 * number and has to end it.
 */
#include "platform/socketerror.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Long enough for a slow link to take a last message, short enough not to hoard descriptors.
constexpr int FlushTimeoutMs = 10000;

} // namespace

// A value without a case of its own leaves the switch and becomes EIO, so the result is never 0.
int SocketErrorNumber(QAbstractSocket::SocketError error) {
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
    case QAbstractSocket::ProxyConnectionRefusedError:
        return ECONNREFUSED;
    case QAbstractSocket::RemoteHostClosedError:
    case QAbstractSocket::ProxyConnectionClosedError:
        return ECONNRESET;
    case QAbstractSocket::HostNotFoundError:
    case QAbstractSocket::ProxyNotFoundError:
        return EHOSTUNREACH;
    case QAbstractSocket::SocketAccessError:
    case QAbstractSocket::ProxyAuthenticationRequiredError:
        return EACCES;
    case QAbstractSocket::SocketResourceError:
        return ENOBUFS;
    case QAbstractSocket::SocketTimeoutError:
    case QAbstractSocket::ProxyConnectionTimeoutError:
        return ETIMEDOUT;
    case QAbstractSocket::DatagramTooLargeError:
        return EMSGSIZE;
    case QAbstractSocket::NetworkError:
        return ENETUNREACH;
    case QAbstractSocket::AddressInUseError:
        return EADDRINUSE;
    case QAbstractSocket::SocketAddressNotAvailableError:
        return EADDRNOTAVAIL;
    case QAbstractSocket::UnsupportedSocketOperationError:
        return EOPNOTSUPP;
    case QAbstractSocket::UnfinishedSocketOperationError:
        return EALREADY;
    case QAbstractSocket::TemporaryError:
        return EAGAIN;
    case QAbstractSocket::OperationError:
        return ENOTCONN;
    case QAbstractSocket::ProxyProtocolError:
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        return EPROTO;
    case QAbstractSocket::UnknownSocketError:
        break;
    }
    return EIO;
}

QString SocketErrorMessage(int number, const QString& api) {
    // For ENOTCONN, 107 on Linux, and the api "send", the text ends in "(107), on API 'send'".
    return QStringLiteral("Windows socket error: %1 (%2), on API '%3'")
        .arg(QString::fromLocal8Bit(std::strerror(number)))
        .arg(number)
        .arg(api);
}

QString AsyncSocketErrorMessage(int number) {
    return QStringLiteral("Asynchronous socket error %1").arg(number);
}

int WatchSocket(qintptr descriptor) {
    if (descriptor < 0)
        return -1;
    // Close-on-exec keeps a child process from inheriting the duplicate and holding the connection
    // open.
    return ::fcntl(static_cast<int>(descriptor), F_DUPFD_CLOEXEC, 0);
}

bool EndedByReset(int watch) {
    if (watch < 0)
        return false;
    tcp_info info{};
    socklen_t length = sizeof info;
    // A state that can't be read counts as no reset.
    if (::getsockopt(watch, IPPROTO_TCP, TCP_INFO, &info, &length) != 0)
        return false;
    // A peer's FIN leaves the connection half open (CLOSE_WAIT) until we close; only a reset
    // takes it straight to CLOSE.
    return info.tcpi_state == TCP_CLOSE;
}

// Resetting the caller's variable makes a second call harmless; otherwise it could close an
// unrelated descriptor that had since been given the same number.
void EndWatch(int& watch) {
    if (watch >= 0)
        ::close(watch);
    watch = -1;
}

void CloseAfterFlush(QTcpSocket* socket) {
    if (!socket)
        return;
    socket->setParent(nullptr);
    // Connected before disconnectFromHost(), which may emit disconnected() at once when nothing is
    // queued.
    QObject::connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
    // With the socket as context, the timer's call is dropped if the socket is deleted first.
    QTimer::singleShot(FlushTimeoutMs, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    socket->disconnectFromHost();
    // A socket that was already unconnected emits no disconnected(), so it is deleted here.
    if (socket->state() == QAbstractSocket::UnconnectedState)
        socket->deleteLater();
}

QString DottedAddress(const QHostAddress& address) {
    bool isV4 = false;
    // The conversion also succeeds for IPv4-mapped IPv6; a genuine IPv6 address keeps its own
    // text.
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4).toString() : address.toString();
}
