// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>

#include "lan/foundcomputers.h"
#include "lan/resolvequeue.h"

class QDBusServiceWatcher;
class QTimer;

// The desktop's mDNS responder (avahi-daemon), spoken to over the system bus: it announces this
// copy as `_tavlinor._tcp` while the copy listens and browses for the others from start() on.
// Every call is asynchronous, so that nothing waits for the bus; without a bus or a daemon
// nothing is found and nothing is said. The responder comes and goes with the daemon.
class LanDiscovery : public QObject {
    Q_OBJECT

public:
    explicit LanDiscovery(QObject* parent = nullptr);
    ~LanDiscovery() override;

    // Connects to the system bus and starts browsing: once the window is up, so that start-up
    // does not wait for the bus's greeting.
    void start();
    // Announces this copy on `port` while it is not 0; 0 withdraws the announcement.
    void setAnnounced(quint16 port);

    // The copies on other computers resolved so far.
    const FoundComputers& found() const { return found_; }

    // How many sightings are resolved at once. A few: each is an object the daemon keeps for
    // this client, and calls the bus holds, and the bus and the daemon refuse every call, the
    // announcement's too, once a client has too many.
    static constexpr qsizetype MostResolving = 8;

signals:
    void foundChanged();

private slots:
    void serverStateChanged(const QDBusMessage& signal);
    void itemNew(const QDBusMessage& signal);
    void itemRemove(const QDBusMessage& signal);
    void groupStateChanged(const QDBusMessage& signal);
    void resolverFound(const QDBusMessage& signal);
    void resolverFailed(const QDBusMessage& signal);

private:
    using Arguments = QList<QVariant>;
    // A resolve under way: its resolver's path once the daemon has made it.
    struct Resolving {
        int id = 0;
        ResolveQueue::Waiting waiting;
        QString path;
        QTimer* giveUp = nullptr;
    };

    void daemonAppeared();
    void daemonGone();
    void browse();
    void wait(const std::optional<FoundComputers::Sighting>& dropped);
    // Starts resolves while there is room, fresh sightings first, the newest of them first.
    void resolveNext();
    void resolve(const ResolveQueue::Waiting& waiting);
    QList<Resolving>::iterator resolvingAt(const QString& path);
    // Ends a resolve: its resolver is freed; a failed one waits to be tried again.
    void settle(QList<Resolving>::iterator resolving, bool failed);
    void resolved(const FoundComputers::Sighting& sighting, const Arguments& reply);
    // Brings the announcement to what setAnnounced() asked for, one step chain at a time.
    void updateGroup();
    void freeGroup();
    void groupFailed();
    void listen(const QString& path, const QString& interface, const QString& name,
                const char* slot);
    void unlisten(const QString& path, const QString& interface, const QString& name,
                  const char* slot);
    // An asynchronous call to the daemon; `done` gets the reply's arguments, `failed` runs on an
    // error. Neither runs once the daemon has gone since the call.
    void call(const QString& path, const QString& interface, const QString& method,
              const Arguments& arguments, std::function<void(const Arguments&)> done,
              std::function<void()> failed = {});

    QDBusConnection bus_;
    QDBusServiceWatcher* watcher_ = nullptr;
    // Bumped whenever the daemon goes, so that its late replies are dropped.
    int generation_ = 0;
    bool daemonUp_ = false;
    bool serverRunning_ = false;

    QString browserPath_;
    ResolveQueue queue_;
    QList<Resolving> resolving_;
    int nextResolveId_ = 0;
    QTimer* retry_ = nullptr;
    FoundComputers found_;

    quint16 wantedPort_ = 0;
    quint16 announcedPort_ = 0;
    // A refused announcement is asked for again after this, longer each time.
    QTimer* announceAgain_ = nullptr;
    int announceDelayMs_ = 0;
    bool groupBusy_ = false;
    QString groupPath_;
    QString instance_;
};
