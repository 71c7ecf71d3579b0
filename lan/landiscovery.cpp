// SPDX-License-Identifier: MIT
#include "lan/landiscovery.h"

#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QTimer>

#include <algorithm>

#include "platform/base/netlog.h"
#include "platform/base/visibletext.h"
#include "platform/sockets/ownaddress.h"

namespace {

const QString Service = QStringLiteral("org.freedesktop.Avahi");
const QString ServerInterface = QStringLiteral("org.freedesktop.Avahi.Server");
const QString Server2Interface = QStringLiteral("org.freedesktop.Avahi.Server2");
const QString BrowserInterface = QStringLiteral("org.freedesktop.Avahi.ServiceBrowser");
const QString GroupInterface = QStringLiteral("org.freedesktop.Avahi.EntryGroup");
const QString ResolverInterface = QStringLiteral("org.freedesktop.Avahi.ServiceResolver");
const QString ServiceType = QStringLiteral("_tavlinor._tcp");
// The LAN's own; wide-area domains the daemon may know are not looked in.
const QString Domain = QStringLiteral("local");

// The responder's numbers (avahi-common/defs.h).
constexpr qint32 AnyInterface = -1;
constexpr qint32 AnyProtocol = -1;
constexpr int ServerRunning = 2;
constexpr int GroupCollision = 3;
constexpr int GroupFailure = 4;
// A result from this computer, or from this very client: not another computer.
constexpr uint LocalResult = 8;
constexpr uint OurOwnResult = 16;

// A copy on the LAN answers from the responder's cache, or within a round trip; a name that has
// not resolved by then is tried again later, with longer to answer, so that names that never
// resolve cannot hold every place in the line for long.
constexpr int FirstGiveUpMs = 150;
constexpr int LaterGiveUpMs = 2000;
// A refused announcement is asked for again after 1 s, then twice as long each time, at most 30 s.
constexpr int FirstAnnounceDelayMs = 1000;
constexpr int LongestAnnounceDelayMs = 30000;

FoundComputers::Sighting SightingOf(const QList<QVariant>& arguments) {
    return {arguments.value(0).toInt(), arguments.value(1).toInt(), arguments.value(2).toString()};
}

qint64 Now() {
    return QDeadlineTimer::current().deadline();
}

// A name as the log shows it: a stranger chose it.
QString Named(const FoundComputers::Sighting& sighting) {
    return QLatin1Char('"') + VisibleText(sighting.name) + QLatin1Char('"');
}

} // namespace

LanDiscovery::LanDiscovery(QObject* parent)
    : QObject(parent)
    , bus_(QString())
    , retry_(new QTimer(this))
    , announceAgain_(new QTimer(this)) {
    qDBusRegisterMetaType<QList<QByteArray>>();
    retry_->setSingleShot(true);
    connect(retry_, &QTimer::timeout, this, &LanDiscovery::resolveNext);
    announceAgain_->setSingleShot(true);
    connect(announceAgain_, &QTimer::timeout, this, &LanDiscovery::updateGroup);
}

LanDiscovery::~LanDiscovery() {
    // The daemon also drops what a client leaves behind when its connection closes.
    if (!groupPath_.isEmpty() && bus_.isConnected())
        bus_.send(QDBusMessage::createMethodCall(Service, groupPath_, GroupInterface,
                                                 QStringLiteral("Free")));
}

void LanDiscovery::start() {
    if (watcher_)
        return;
    bus_ = QDBusConnection::systemBus();
    if (!bus_.isConnected())
        return;
    watcher_ = new QDBusServiceWatcher(Service, bus_,
                                       QDBusServiceWatcher::WatchForRegistration |
                                           QDBusServiceWatcher::WatchForUnregistration,
                                       this);
    connect(watcher_, &QDBusServiceWatcher::serviceRegistered, this, [this] {
        daemonGone();
        daemonAppeared();
    });
    connect(watcher_, &QDBusServiceWatcher::serviceUnregistered, this, &LanDiscovery::daemonGone);
    daemonAppeared();
}

void LanDiscovery::setAnnounced(quint16 port) {
    if (port != wantedPort_) {
        announceAgain_->stop();
        announceDelayMs_ = 0;
    }
    wantedPort_ = port;
    updateGroup();
}

// Asked of a daemon that may not be there: no answer is no daemon, until the bus says one came.
void LanDiscovery::daemonAppeared() {
    listen(QStringLiteral("/"), ServerInterface, QStringLiteral("StateChanged"),
           SLOT(serverStateChanged(QDBusMessage)));
    // Every resolver's, whatever its path: they come and go too fast to listen to one by one.
    listen(QString(), ResolverInterface, QStringLiteral("Found"),
           SLOT(resolverFound(QDBusMessage)));
    listen(QString(), ResolverInterface, QStringLiteral("Failure"),
           SLOT(resolverFailed(QDBusMessage)));
    call(QStringLiteral("/"), ServerInterface, QStringLiteral("GetState"), {},
         [this](const Arguments& reply) {
             daemonUp_ = true;
             serverRunning_ = reply.value(0).toInt() == ServerRunning;
             // The announcement first: whatever the LAN holds, this copy is found.
             updateGroup();
             browse();
         });
}

void LanDiscovery::daemonGone() {
    ++generation_;
    unlisten(QStringLiteral("/"), ServerInterface, QStringLiteral("StateChanged"),
             SLOT(serverStateChanged(QDBusMessage)));
    unlisten(QString(), ResolverInterface, QStringLiteral("Found"),
             SLOT(resolverFound(QDBusMessage)));
    unlisten(QString(), ResolverInterface, QStringLiteral("Failure"),
             SLOT(resolverFailed(QDBusMessage)));
    if (!browserPath_.isEmpty()) {
        unlisten(browserPath_, BrowserInterface, QStringLiteral("ItemNew"),
                 SLOT(itemNew(QDBusMessage)));
        unlisten(browserPath_, BrowserInterface, QStringLiteral("ItemRemove"),
                 SLOT(itemRemove(QDBusMessage)));
        browserPath_.clear();
    }
    if (!groupPath_.isEmpty()) {
        unlisten(groupPath_, GroupInterface, QStringLiteral("StateChanged"),
                 SLOT(groupStateChanged(QDBusMessage)));
        groupPath_.clear();
    }
    daemonUp_ = false;
    serverRunning_ = false;
    groupBusy_ = false;
    announcedPort_ = 0;
    announceAgain_->stop();
    announceDelayMs_ = 0;
    for (const Resolving& resolving : std::exchange(resolving_, {}))
        delete resolving.giveUp;
    queue_.clear();
    retry_->stop();
    const bool hadAny = !found_.names().isEmpty();
    found_.clear();
    if (hadAny)
        emit foundChanged();
}

void LanDiscovery::serverStateChanged(const QDBusMessage& signal) {
    if (!daemonUp_)
        return;
    const bool running = signal.arguments().value(0).toInt() == ServerRunning;
    if (running == serverRunning_)
        return;
    serverRunning_ = running;
    // Registering anew (the computer's name collided, say) drops what was announced under the
    // old one: announce again once the daemon runs.
    if (!running)
        freeGroup();
    announceAgain_->stop();
    announceDelayMs_ = 0;
    updateGroup();
}

// The browser is made stopped and started once its signals are listened to, so that none of
// what it finds at once is lost.
void LanDiscovery::browse() {
    call(QStringLiteral("/"), Server2Interface, QStringLiteral("ServiceBrowserPrepare"),
         {AnyInterface, AnyProtocol, ServiceType, Domain, 0u}, [this](const Arguments& reply) {
             browserPath_ = reply.value(0).value<QDBusObjectPath>().path();
             listen(browserPath_, BrowserInterface, QStringLiteral("ItemNew"),
                    SLOT(itemNew(QDBusMessage)));
             listen(browserPath_, BrowserInterface, QStringLiteral("ItemRemove"),
                    SLOT(itemRemove(QDBusMessage)));
             call(browserPath_, BrowserInterface, QStringLiteral("Start"), {}, {});
         });
}

void LanDiscovery::itemNew(const QDBusMessage& signal) {
    if (signal.path() != browserPath_ || browserPath_.isEmpty())
        return;
    const Arguments arguments = signal.arguments();
    if ((arguments.value(5).toUInt() & (LocalResult | OurOwnResult)) != 0)
        return;
    const FoundComputers::Sighting sighting = SightingOf(arguments);
    if (queue_.contains(sighting) ||
        std::any_of(resolving_.begin(), resolving_.end(),
                    [&](const Resolving& r) { return r.waiting.sighting == sighting; }))
        return;
    wait(queue_.add(sighting));
    resolveNext();
}

void LanDiscovery::itemRemove(const QDBusMessage& signal) {
    if (signal.path() != browserPath_ || browserPath_.isEmpty())
        return;
    const FoundComputers::Sighting sighting = SightingOf(signal.arguments());
    queue_.remove(sighting);
    for (Resolving& resolving : resolving_)
        if (resolving.waiting.sighting == sighting)
            // Its answer, when it comes, is for nothing listed.
            resolving.waiting.sighting.name.clear();
    if (found_.remove(sighting))
        emit foundChanged();
}

void LanDiscovery::wait(const std::optional<FoundComputers::Sighting>& dropped) {
    if (dropped)
        qCDebug(lcNet).noquote() << "LAN: more than" << ResolveQueue::MostWaiting
                                 << "names wait to be resolved;" << Named(*dropped) << "dropped";
}

void LanDiscovery::resolveNext() {
    retry_->stop();
    while (resolving_.size() < MostResolving) {
        const qint64 now = Now();
        std::optional<qint64> nextDue;
        const std::optional<ResolveQueue::Waiting> next = queue_.take(now, nextDue);
        if (!next) {
            if (nextDue)
                retry_->start(static_cast<int>(*nextDue - now));
            return;
        }
        resolve(*next);
    }
}

// An address of the family the copy was seen over, so that each sighting brings its own. The
// daemon's resolver objects answer by signal, and one that takes too long is freed, so that
// nothing waits at the bus for a name that never answers.
void LanDiscovery::resolve(const ResolveQueue::Waiting& waiting) {
    const int id = ++nextResolveId_;
    auto* const giveUp = new QTimer(this);
    giveUp->setSingleShot(true);
    connect(giveUp, &QTimer::timeout, this, [this, id] {
        const auto resolving = std::find_if(resolving_.begin(), resolving_.end(),
                                            [id](const Resolving& r) { return r.id == id; });
        if (resolving != resolving_.end())
            settle(resolving, true);
    });
    resolving_.append({id, waiting, QString(), giveUp});
    giveUp->start(waiting.failures == 0 ? FirstGiveUpMs : LaterGiveUpMs);
    const FoundComputers::Sighting& sighting = waiting.sighting;
    call(
        QStringLiteral("/"), Server2Interface, QStringLiteral("ServiceResolverPrepare"),
        {sighting.interface, sighting.protocol, sighting.name, ServiceType, Domain,
         sighting.protocol, 0u},
        [this, id](const Arguments& reply) {
            const QString path = reply.value(0).value<QDBusObjectPath>().path();
            const auto resolving = std::find_if(resolving_.begin(), resolving_.end(),
                                                [id](const Resolving& r) { return r.id == id; });
            if (resolving == resolving_.end()) {
                // Given up on before the daemon made it.
                call(path, ResolverInterface, QStringLiteral("Free"), {}, {});
                return;
            }
            resolving->path = path;
            call(path, ResolverInterface, QStringLiteral("Start"), {}, {});
        },
        [this, id] {
            const auto resolving = std::find_if(resolving_.begin(), resolving_.end(),
                                                [id](const Resolving& r) { return r.id == id; });
            if (resolving != resolving_.end())
                settle(resolving, true);
        });
}

QList<LanDiscovery::Resolving>::iterator LanDiscovery::resolvingAt(const QString& path) {
    return std::find_if(resolving_.begin(), resolving_.end(),
                        [&](const Resolving& r) { return !r.path.isEmpty() && r.path == path; });
}

void LanDiscovery::resolverFound(const QDBusMessage& signal) {
    const auto resolving = resolvingAt(signal.path());
    if (resolving == resolving_.end())
        return;
    const FoundComputers::Sighting sighting = resolving->waiting.sighting;
    settle(resolving, false);
    resolved(sighting, signal.arguments());
}

void LanDiscovery::resolverFailed(const QDBusMessage& signal) {
    const auto resolving = resolvingAt(signal.path());
    if (resolving != resolving_.end())
        settle(resolving, true);
}

void LanDiscovery::settle(QList<Resolving>::iterator resolving, bool failed) {
    Resolving ended = *resolving;
    resolving_.erase(resolving);
    ended.giveUp->deleteLater();
    if (!ended.path.isEmpty())
        call(ended.path, ResolverInterface, QStringLiteral("Free"), {}, {});
    // Gone from the browser meanwhile.
    if (failed && !ended.waiting.sighting.name.isEmpty()) {
        qCDebug(lcNet).noquote() << "LAN:" << Named(ended.waiting.sighting)
                                 << "could not be resolved; trying again in"
                                 << ResolveQueue::RetryDelayMs(ended.waiting.failures + 1) / 1000
                                 << "s";
        wait(queue_.failed(ended.waiting, Now()));
    }
    resolveNext();
}

void LanDiscovery::resolved(const FoundComputers::Sighting& sighting, const Arguments& reply) {
    if (sighting.name.isEmpty())
        return;
    QHostAddress address(reply.value(7).toString());
    // The daemon may still hold what this computer announced before, by another name or from an
    // earlier run: this computer is never offered, nor an address no other computer has.
    if (IsThisComputer(address, QNetworkInterface::allAddresses())) {
        qCDebug(lcNet).noquote() << "LAN:" << Named(sighting) << "resolved to"
                                 << (address.isNull() ? QStringLiteral("no address")
                                                      : address.toString())
                                 << "- not offered";
        return;
    }
    // A link-local address means nothing without the interface it was seen on.
    if (address.protocol() == QAbstractSocket::IPv6Protocol && address.isLinkLocal())
        address.setScopeId(QNetworkInterface::interfaceNameFromIndex(sighting.interface));
    const QString host = reply.value(5).toString();
    qCDebug(lcNet).noquote() << "LAN:" << Named(sighting) << "on" << VisibleText(host)
                             << "resolved to"
                             << PeerText(address.toString(),
                                         static_cast<quint16>(reply.value(8).toUInt()));
    if (found_.add(sighting, address, host))
        emit foundChanged();
}

void LanDiscovery::updateGroup() {
    if (groupBusy_ || !daemonUp_ || !serverRunning_)
        return;
    const quint16 port = wantedPort_;
    if (port == announcedPort_ || announceAgain_->isActive())
        return;
    freeGroup();
    if (port == 0)
        return;
    groupBusy_ = true;
    const auto addService = [this, port] {
        call(
            groupPath_, GroupInterface, QStringLiteral("AddService"),
            {AnyInterface, AnyProtocol, 0u, instance_, ServiceType, QString(), QString(),
             QVariant::fromValue<quint16>(port), QVariant::fromValue(QList<QByteArray>())},
            [this, port](const Arguments&) {
                call(
                    groupPath_, GroupInterface, QStringLiteral("Commit"), {},
                    [this, port](const Arguments&) {
                        groupBusy_ = false;
                        announcedPort_ = port;
                        announceDelayMs_ = 0;
                        qCDebug(lcNet).noquote()
                            << "LAN: announced as" << VisibleText(instance_) << "on port" << port;
                        updateGroup();
                    },
                    [this] { groupFailed(); });
            },
            [this] { groupFailed(); });
    };
    const auto newGroup = [this, addService] {
        call(
            QStringLiteral("/"), ServerInterface, QStringLiteral("EntryGroupNew"), {},
            [this, addService](const Arguments& reply) {
                groupPath_ = reply.value(0).value<QDBusObjectPath>().path();
                listen(groupPath_, GroupInterface, QStringLiteral("StateChanged"),
                       SLOT(groupStateChanged(QDBusMessage)));
                addService();
            },
            [this] { groupFailed(); });
    };
    if (!instance_.isEmpty()) {
        newGroup();
        return;
    }
    // The computer's name as the LAN knows it.
    call(
        QStringLiteral("/"), ServerInterface, QStringLiteral("GetHostName"), {},
        [this, newGroup](const Arguments& reply) {
            instance_ = reply.value(0).toString();
            newGroup();
        },
        [this] { groupFailed(); });
}

void LanDiscovery::freeGroup() {
    announcedPort_ = 0;
    if (groupPath_.isEmpty())
        return;
    unlisten(groupPath_, GroupInterface, QStringLiteral("StateChanged"),
             SLOT(groupStateChanged(QDBusMessage)));
    call(groupPath_, GroupInterface, QStringLiteral("Free"), {}, {});
    groupPath_.clear();
}

// The daemon refused a step (too busy, or the bus full of others' calls): asked again later,
// for as long as this copy listens.
void LanDiscovery::groupFailed() {
    groupBusy_ = false;
    freeGroup();
    if (wantedPort_ == 0)
        return;
    announceDelayMs_ = announceDelayMs_ == 0
                           ? FirstAnnounceDelayMs
                           : std::min(announceDelayMs_ * 2, LongestAnnounceDelayMs);
    qCDebug(lcNet).noquote() << "LAN: the announcement failed; asking again in" << announceDelayMs_
                             << "ms";
    announceAgain_->start(announceDelayMs_);
}

// Another computer on the LAN announces the same name: take the responder's next one.
void LanDiscovery::groupStateChanged(const QDBusMessage& signal) {
    if (signal.path() != groupPath_ || groupPath_.isEmpty())
        return;
    const int state = signal.arguments().value(0).toInt();
    if (state == GroupFailure) {
        groupFailed();
        return;
    }
    if (state != GroupCollision)
        return;
    freeGroup();
    groupBusy_ = true;
    call(
        QStringLiteral("/"), ServerInterface, QStringLiteral("GetAlternativeServiceName"),
        {instance_},
        [this](const Arguments& reply) {
            instance_ = reply.value(0).toString();
            groupBusy_ = false;
            updateGroup();
        },
        [this] { groupFailed(); });
}

void LanDiscovery::listen(const QString& path, const QString& interface, const QString& name,
                          const char* slot) {
    // No sender named: naming one would have Qt ask the bus for its owner and wait.
    bus_.connect(QString(), path, interface, name, this, slot);
}

void LanDiscovery::unlisten(const QString& path, const QString& interface, const QString& name,
                            const char* slot) {
    bus_.disconnect(QString(), path, interface, name, this, slot);
}

void LanDiscovery::call(const QString& path, const QString& interface, const QString& method,
                        const Arguments& arguments, std::function<void(const Arguments&)> done,
                        std::function<void()> failed) {
    QDBusMessage message = QDBusMessage::createMethodCall(Service, path, interface, method);
    message.setArguments(arguments);
    auto* const pending = new QDBusPendingCallWatcher(bus_.asyncCall(message), this);
    const int generation = generation_;
    connect(pending, &QDBusPendingCallWatcher::finished, this,
            [this, generation, done = std::move(done),
             failed = std::move(failed)](QDBusPendingCallWatcher* watcher) {
                watcher->deleteLater();
                if (generation != generation_)
                    return;
                const QDBusMessage reply = watcher->reply();
                if (reply.type() == QDBusMessage::ReplyMessage) {
                    if (done)
                        done(reply.arguments());
                } else if (failed) {
                    failed();
                }
            });
}
