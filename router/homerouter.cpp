// SPDX-License-Identifier: MIT
#include "router/homerouter.h"

#include <QThread>

#include <chrono>

#include "router/routerworker.h"

namespace {

// At the end the forwarding is withdrawn; a router that hangs may not keep the program alive.
// NAT-PMP's requests give up after two seconds of their own; UPnP's only after the library's
// socket timeouts: five seconds for a router that takes the request and says nothing (as
// measured), longer for one that answers a byte at a time.
constexpr std::chrono::milliseconds EndWait{3000};

} // namespace

HomeRouter::HomeRouter(quint16 port, QObject* parent)
    : HomeRouter(port, FindHomeGateway, {}, parent) {}

HomeRouter::HomeRouter(quint16 port, GatewaySearch find, RenewalTimes times, QObject* parent)
    : QObject(parent)
    , port_(port)
    , thread_(new QThread(this))
    , worker_(new RouterWorker(port, std::move(find), times)) {
    thread_->setObjectName(QStringLiteral("home router"));
    worker_->moveToThread(thread_);
    connect(thread_, &QThread::finished, worker_, &QObject::deleteLater);
    connect(thread_, &QThread::finished, this, &HomeRouter::ended);
    connect(worker_, &RouterWorker::searched, this, [this](bool found) {
        search_ = found ? Search::Found : Search::NotFound;
        emit searched(found);
    });
    connect(worker_, &RouterWorker::answered, this, &HomeRouter::answered);
    thread_->start();
    QMetaObject::invokeMethod(worker_, &RouterWorker::search, Qt::QueuedConnection);
}

HomeRouter::~HomeRouter() {
    end();
    if (thread_->wait(*ending_))
        return;
    // Still inside the router's library: the thread outlives this, and goes once it is out (or
    // with the process, whichever comes first). Asked after the connection too, should it have
    // ended in between.
    thread_->setParent(nullptr);
    connect(thread_, &QThread::finished, thread_, &QObject::deleteLater);
    if (thread_->isFinished())
        thread_->deleteLater();
}

void HomeRouter::forward() {
    if (!ending_)
        QMetaObject::invokeMethod(worker_, &RouterWorker::forward, Qt::QueuedConnection);
}

void HomeRouter::end() {
    if (ending_)
        return;
    ending_ = QDeadlineTimer(EndWait);
    disconnect(worker_, nullptr, this, nullptr);
    QMetaObject::invokeMethod(worker_, &RouterWorker::end, Qt::QueuedConnection);
}
