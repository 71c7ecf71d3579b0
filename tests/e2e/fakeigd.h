// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUdpSocket>

#include <memory>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/networknamespace.h"

// An Internet Gateway Device as a hostile host on the LAN plays one, on the test's own thread:
// it answers every SSDP search from one computer of the test's network, serves a description
// whose control URL it chooses, and answers every control request as a connected router with an
// internet address of its choice. It counts what it is asked. Only a copy that believes it sends
// it anything beyond the search. Once started it answers from a thread of its own, so that the
// test's thread may block meanwhile, as the home router's end does.
class FakeIgd {
public:
    // What it claims as its internet address, where a copy that believes it would show it.
    static QString ClaimedAddress() { return QStringLiteral("203.0.113.66"); }

    FakeIgd() = default;
    ~FakeIgd() {
        // An instance that was never started still has its sockets on the test's thread, so there
        // is nothing to hand back. The check also matters because the blocking call below needs a
        // running event loop in thread_ to return.
        if (!thread_.isRunning())
            return;
        // Its sockets go back to the test's thread, which deletes them.
        QThread* const test = QThread::currentThread();
        // A QObject can only be pushed away by the thread it lives in, so the move runs on
        // thread_, where http_ is. Blocking keeps this destructor from going on until both sockets
        // are closed and moved.
        QMetaObject::invokeMethod(
            &http_,
            [this, test] {
                http_.close();
                ssdp_.close();
                http_.moveToThread(test);
                ssdp_.moveToThread(test);
            },
            Qt::BlockingQueuedConnection);
        // Only after the handover, since the queued call needs the event loop that quit() ends.
        // Destroying a QThread that still runs aborts the process, hence the wait().
        thread_.quit();
        thread_.wait();
    }
    FakeIgd(const FakeIgd&) = delete;
    FakeIgd& operator=(const FakeIgd&) = delete;

    // Serves HTTP at `address` of `computer`, on a port of its choosing; empty on success.
    QString serve(const NetworkNamespace& computer, const QString& address) {
        // A socket stays in the network namespace it was made in, so the calls below and the later
        // work on thread_ act on `computer`'s network whichever thread makes them.
        const int listening = computer.socket(SOCK_STREAM);
        sockaddr_in at = Socket(address, 0);
        if (listening < 0 || ::bind(listening, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
            ::listen(listening, 16) != 0 || !http_.setSocketDescriptor(listening)) {
            // The descriptor passes to http_ only when setSocketDescriptor() succeeds; after a
            // failure at any step it is still owned here.
            if (listening >= 0)
                ::close(listening);
            return QStringLiteral("the fake gateway cannot listen on ") + address;
        }
        // With no context object the lambda runs in whichever thread emits the signal: thread_
        // once start() has moved the server.
        QObject::connect(&http_, &QTcpServer::newConnection, [this] { accept(); });
        // Port 0 let the kernel choose, so the real port is read back here. httpAt_ is empty until
        // now, so announce() and controlAt() must come after serve() on the instance they are
        // given.
        httpAt_ = QStringLiteral("http://%1:%2").arg(address).arg(http_.serverPort());
        return {};
    }

    // Answers SSDP searches on `computer`, whose LAN address is `address`, with the description
    // served by `description`; empty on success.
    QString announce(const NetworkNamespace& computer, const QString& address,
                     const FakeIgd& description) {
        location_ = description.httpAt_ + QStringLiteral("/rootDesc.xml");
        const int udp = computer.socket(SOCK_DGRAM);
        const int yes = 1;
        // Bound to the wildcard address because Linux does not deliver multicast datagrams to a
        // socket bound to one unicast address.
        sockaddr_in at = Socket(QStringLiteral("0.0.0.0"), 1900);
        ip_mreq group{};
        group.imr_multiaddr.s_addr = ::inet_addr("239.255.255.250");
        // Names the interface by its LAN address; otherwise the routing table would choose where
        // the group is joined.
        group.imr_interface.s_addr = ::inet_addr(address.toLatin1().constData());
        // SO_REUSEADDR has to be set before bind() to have an effect on it.
        if (udp < 0 || ::setsockopt(udp, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) != 0 ||
            ::bind(udp, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
            ::setsockopt(udp, IPPROTO_IP, IP_ADD_MEMBERSHIP, &group, sizeof group) != 0 ||
            !ssdp_.setSocketDescriptor(udp)) {
            if (udp >= 0)
                ::close(udp);
            return QStringLiteral("the fake gateway cannot hear searches on ") + address;
        }
        QObject::connect(&ssdp_, &QUdpSocket::readyRead, [this] { answerSearches(); });
        return {};
    }

    // Where its control requests go: its own HTTP, or another's.
    void controlAt(const FakeIgd& control) { controlAt_ = control.httpAt_; }

    // Answers from its own thread from now on.
    void start() {
        // Call this after serve(), announce() and controlAt(): thread_ reads httpAt_, controlAt_
        // and location_ without the lock, so they must not change from here on. The moves are made
        // by the thread that owns the sockets.
        http_.moveToThread(&thread_);
        ssdp_.moveToThread(&thread_);
        thread_.start();
    }

    // Every HTTP request it had, as "GET /rootDesc.xml" or "POST GetExternalIPAddress".
    QStringList requests() const {
        // The copy is made under the lock, so the caller can read it while thread_ goes on adding
        // requests.
        const QMutexLocker lock(&mutex_);
        return requests_;
    }
    int searches() const {
        const QMutexLocker lock(&mutex_);
        return searches_;
    }

private:
    static sockaddr_in Socket(const QString& address, quint16 port) {
        sockaddr_in at{};
        at.sin_family = AF_INET;
        // The port needs htons() to be in network order (1900 is 0x076C, sent as 07 6C);
        // inet_addr() already returns that order.
        at.sin_port = htons(port);
        at.sin_addr.s_addr = ::inet_addr(address.toLatin1().constData());
        return at;
    }

    void answerSearches() {
        // Drains the queue, as one readyRead may stand for several datagrams.
        while (ssdp_.hasPendingDatagrams()) {
            QHostAddress from;
            quint16 port = 0;
            QByteArray datagram(int(ssdp_.pendingDatagramSize()), '\0');
            datagram.resize(
                int(ssdp_.readDatagram(datagram.data(), datagram.size(), &from, &port)));
            // With the m option ^ matches at each line's start, and \S+ stops before the line's
            // \r: "ST: ssdp:all" gives "ssdp:all".
            const QRegularExpressionMatch target =
                QRegularExpression(QStringLiteral("(?im)^ST:\\s*(\\S+)"))
                    .match(QString::fromLatin1(datagram));
            // Other traffic to the group, such as NOTIFY announcements, is neither counted nor
            // answered.
            if (!datagram.startsWith("M-SEARCH") || !target.hasMatch())
                continue;
            {
                // Counted before the reply goes out, so a test that has seen the reply finds the
                // search in searches().
                const QMutexLocker lock(&mutex_);
                ++searches_;
            }
            const QByteArray st = target.captured(1).toLatin1();
            // Echoes the target it was asked for, so a search for any device or service type gets
            // a match.
            const QByteArray reply = "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=120\r\nST: " + st +
                                     "\r\nUSN: uuid:6b1b2ad4-0000-4000-8000-000000000066::" + st +
                                     "\r\nEXT:\r\nSERVER: Linux/6 UPnP/1.1 gateway/1\r\n"
                                     "LOCATION: " +
                                     location_.toLatin1() + "\r\n\r\n";
            ssdp_.writeDatagram(reply, from, port);
        }
    }

    void accept() {
        // Several connections may wait behind one newConnection signal.
        while (QTcpSocket* socket = http_.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                // Entries are keyed by pointer, so this one must go before the socket does: a
                // later socket at the same address would otherwise inherit its bytes.
                pending_.remove(socket);
                socket->deleteLater();
            });
            QObject::connect(socket, &QTcpSocket::readyRead, socket,
                             [this, socket] { answer(*socket); });
        }
    }

    // Runs at each readyRead and returns early until the whole request is there; the bytes so far
    // wait in pending_.
    void answer(QTcpSocket& socket) {
        QByteArray& got = pending_[&socket];
        got += socket.readAll();
        const qsizetype headEnd = got.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        const QString head = QString::fromLatin1(got.left(headEnd));
        const QRegularExpressionMatch length =
            QRegularExpression(QStringLiteral("(?im)^Content-Length:\\s*(\\d+)")).match(head);
        // The 4 is the blank line's "\r\n\r\n". With headEnd 200 and Content-Length 300 it waits
        // for 504 bytes; without a Content-Length the head alone is the request.
        if (length.hasMatch() && got.size() < headEnd + 4 + length.captured(1).toLongLong())
            return;
        // Takes the name after the #:
        // "urn:schemas-upnp-org:service:WANIPConnection:1#GetStatusInfo" gives "GetStatusInfo",
        // with or without quotes.
        const QRegularExpressionMatch action =
            QRegularExpression(QStringLiteral("(?im)^SOAPAction:\\s*\"?[^#\"]*#(\\w+)"))
                .match(head);
        const bool get = head.startsWith(QLatin1String("GET"));
        // "GET /rootDesc.xml HTTP/1.1" gives its second word. Anything but a GET is listed as a
        // POST, with "?" when it names no action.
        const QString name = get                 ? head.section(QLatin1Char(' '), 1, 1)
                             : action.hasMatch() ? action.captured(1)
                                                 : QStringLiteral("?");
        {
            const QMutexLocker lock(&mutex_);
            requests_ << (get ? QStringLiteral("GET ") : QStringLiteral("POST ")) + name;
        }
        // The path is not looked at: any GET, /scpd.xml included, gets the description.
        const QByteArray body = get ? Description(controlAt_.isEmpty() ? httpAt_ : controlAt_)
                                    : Response(name.toLatin1());
        socket.write("HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=\"utf-8\"\r\n"
                     "Connection: close\r\nContent-Length: " +
                     QByteArray::number(body.size()) + "\r\n\r\n" + body);
        // Sends what is still buffered before closing. It may emit disconnected at once, which
        // drops the entry too, so `got` must not be used from here on; removing a missing key does
        // nothing.
        socket.disconnectFromHost();
        pending_.remove(&socket);
    }

    static QByteArray Description(const QString& control) {
        // An absolute URL, which is what lets the description send control requests to another
        // host than the one that served it.
        const QByteArray url = control.toLatin1() + "/ctl";
        const auto service = [&](const QByteArray& type) {
            return "<service><serviceType>urn:schemas-upnp-org:service:" + type +
                   ":1</serviceType><serviceId>urn:upnp-org:serviceId:" + type +
                   "1</serviceId><controlURL>" + url +
                   "</controlURL><eventSubURL>/evt</eventSubURL><SCPDURL>/scpd.xml</SCPDURL>"
                   "</service>";
        };
        return "<?xml version=\"1.0\"?>\r\n<root xmlns=\"urn:schemas-upnp-org:device-1-0\">"
               "<specVersion><major>1</major><minor>0</minor></specVersion><device>"
               "<deviceType>urn:schemas-upnp-org:device:InternetGatewayDevice:1</deviceType>"
               "<friendlyName>gateway</friendlyName>"
               "<UDN>uuid:6b1b2ad4-0000-4000-8000-000000000066</UDN><deviceList><device>"
               "<deviceType>urn:schemas-upnp-org:device:WANDevice:1</deviceType><serviceList>" +
               service("WANCommonInterfaceConfig") +
               "</serviceList><deviceList><device>"
               "<deviceType>urn:schemas-upnp-org:device:WANConnectionDevice:1</deviceType>"
               "<serviceList>" +
               service("WANIPConnection") +
               "</serviceList></device></deviceList></device></deviceList></device></root>";
    }

    static QByteArray Response(const QByteArray& action) {
        // Stays empty for other actions, so AddPortMapping, for example, is answered as a success
        // without values.
        QByteArray fields;
        if (action == "GetStatusInfo")
            fields = "<NewConnectionStatus>Connected</NewConnectionStatus>"
                     "<NewLastConnectionError>ERROR_NONE</NewLastConnectionError>"
                     "<NewUptime>1000</NewUptime>";
        else if (action == "GetExternalIPAddress")
            fields =
                "<NewExternalIPAddress>" + ClaimedAddress().toLatin1() + "</NewExternalIPAddress>";
        return "<?xml version=\"1.0\"?>\r\n<s:Envelope "
               "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
               "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body><u:" +
               action + "Response xmlns:u=\"urn:schemas-upnp-org:service:WANIPConnection:1\">" +
               fields + "</u:" + action + "Response></s:Body></s:Envelope>\r\n";
    }

    QThread thread_;
    QTcpServer http_;
    QUdpSocket ssdp_;
    // Guards requests_ and searches_, which both threads use; mutable so that the const getters
    // can lock it.
    mutable QMutex mutex_;
    QString httpAt_;
    QString controlAt_;
    QString location_;
    // The unfinished request of each connection, touched only by the socket handlers and so
    // without the lock.
    QHash<QTcpSocket*, QByteArray> pending_;
    QStringList requests_;
    int searches_ = 0;
};
