// SPDX-License-Identifier: MIT
#include "router/homerouter.h"

#include <QThread>

#include <chrono>

#include "router/routerworker.h"

namespace {

// At the end the forwarding is withdrawn; a router that hangs may not keep the program alive.
constexpr std::chrono::milliseconds EndWait{3000};

} // namespace

HomeRouter::HomeRouter(quint16 port, QObject* parent)
    : HomeRouter(port, FindHomeGateway, {}, parent) {}

HomeRouter::HomeRouter(quint16 port, GatewaySearch find, RenewalTimes times, QObject* parent)
    : QObject(parent)
    , port_(port)
    , thread_(new QThread)
    , worker_(new RouterWorker(port, std::move(find), times)) {
    thread_->setObjectName(QStringLiteral("home router"));
    worker_->moveToThread(thread_);
    connect(thread_, &QThread::finished, worker_, &QObject::deleteLater);
    connect(worker_, &RouterWorker::searched, this, [this](bool found) {
        search_ = found ? Search::Found : Search::NotFound;
        emit searched(found);
    });
    connect(worker_, &RouterWorker::answered, this, &HomeRouter::answered);
    thread_->start();
    QMetaObject::invokeMethod(worker_, &RouterWorker::search, Qt::QueuedConnection);
}

HomeRouter::~HomeRouter() {
    disconnect(worker_, nullptr, this, nullptr);
    QMetaObject::invokeMethod(worker_, &RouterWorker::end, Qt::QueuedConnection);
    if (thread_->wait(QDeadlineTimer(EndWait)))
        delete thread_;
    // Otherwise the thread is still inside the router's library; it ends with the process.
}

void HomeRouter::forward() {
    QMetaObject::invokeMethod(worker_, &RouterWorker::forward, Qt::QueuedConnection);
}
