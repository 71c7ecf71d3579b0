// SPDX-License-Identifier: MIT
#include "lan/responder.h"

#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QHostAddress>
#include <QNetworkInterface>

#include <algorithm>

#include "platform/base/netlog.h"

namespace {

const QString Service = QStringLiteral("org.freedesktop.Avahi");
const QString ServerInterface = QStringLiteral("org.freedesktop.Avahi.Server");
const QString Server2Interface = QStringLiteral("org.freedesktop.Avahi.Server2");
const QString BrowserInterface = QStringLiteral("org.freedesktop.Avahi.ServiceBrowser");
const QString GroupInterface = QStringLiteral("org.freedesktop.Avahi.EntryGroup");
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

// ItemNew and ItemRemove both begin with interface, protocol and name, so the two give equal
// sightings for the same copy. value() yields a default for an argument that is not there, where
// at() would assert.
FoundComputers::Sighting SightingOf(const QList<QVariant>& arguments) {
    return {arguments.value(0).toInt(), arguments.value(1).toInt(), arguments.value(2).toString()};
}

} // namespace

// The bus is left alone here; start() replaces this unconnected placeholder with the system bus.
Responder::Responder(QObject* parent)
    : QObject(parent)
    , bus_(QString()) {
    // AddService takes a list of byte arrays as its last argument, and QtDBus must know the type
    // to marshal it.
    qDBusRegisterMetaType<QList<QByteArray>>();
}

// Uses send() and not call(), whose watcher would be a child of the object being destroyed.
Responder::~Responder() {
    // The daemon also drops what a client leaves behind when its connection closes.
    if (!groupPath_.isEmpty() && bus_.isConnected())
        bus_.send(QDBusMessage::createMethodCall(Service, groupPath_, GroupInterface,
                                                 QStringLiteral("Free")));
}

// Does nothing once the watcher exists. Without a bus the watcher stays null, so start() may be
// called again later.
void Responder::start() {
    if (watcher_)
        return;
    bus_ = QDBusConnection::systemBus();
    if (!bus_.isConnected())
        return;
    watcher_ = new QDBusServiceWatcher(Service, bus_,
                                       QDBusServiceWatcher::WatchForRegistration |
                                           QDBusServiceWatcher::WatchForUnregistration,
                                       this);
    // A registration is treated as a restart. daemonAppeared() has already run once from start(),
    // so its subscription and any calls still on the way are dropped first; otherwise signals
    // would arrive twice and two browsers could be made.
    connect(watcher_, &QDBusServiceWatcher::serviceRegistered, this, [this] {
        daemonGone();
        daemonAppeared();
    });
    connect(watcher_, &QDBusServiceWatcher::serviceUnregistered, this, &Responder::daemonGone);
    // The watcher reports only changes, so a daemon that is already running has to be asked for
    // here.
    daemonAppeared();
}

// Clearing the refusal lets a repeated request for the same port try again. If a chain of calls is
// under way, updateGroup() returns at once, and the chain calls it again when its Commit succeeds,
// picking up the new port then.
void Responder::setAnnounced(quint16 port) {
    wantedPort_ = port;
    refusedPort_ = 0;
    updateGroup();
}

// Asked of a daemon that may not be there: no answer is no daemon, until the bus says one came.
void Responder::daemonAppeared() {
    // Subscribed before the state is asked for, so that no change falls between the two. Until the
    // reply sets daemonUp_, serverStateChanged() ignores what it hears: the reply carries the
    // state anyway.
    listen(QStringLiteral("/"), ServerInterface, QStringLiteral("StateChanged"),
           SLOT(serverStateChanged(QDBusMessage)));
    call(QStringLiteral("/"), ServerInterface, QStringLiteral("GetState"), {},
         [this](const Arguments& reply) {
             daemonUp_ = true;
             serverRunning_ = reply.value(0).toInt() == ServerRunning;
             browse();
             updateGroup();
         });
}

// Returns to the state before any daemon answered. Raising generation_ makes call() drop the
// replies still to come, which is why groupBusy_ can be cleared: no step of the old chain will go
// on. wantedPort_ and instance_ are kept, so the next daemon is given the same announcement.
void Responder::daemonGone() {
    ++generation_;
    unlisten(QStringLiteral("/"), ServerInterface, QStringLiteral("StateChanged"),
             SLOT(serverStateChanged(QDBusMessage)));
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
    refusedPort_ = 0;
    resolving_.clear();
    // Read before clearing, so that listeners are told only when there was something to lose.
    const bool hadAny = !found_.names().isEmpty();
    found_.clear();
    if (hadAny)
        emit foundChanged();
}

void Responder::serverStateChanged(const QDBusMessage& signal) {
    if (!daemonUp_)
        return;
    const bool running = signal.arguments().value(0).toInt() == ServerRunning;
    // Only the step into or out of running matters: a 1 followed by a 3 is ignored, a 2 after
    // either is not.
    if (running == serverRunning_)
        return;
    serverRunning_ = running;
    // Registering anew (the computer's name collided, say) drops what was announced under the
    // old one: announce again once the daemon runs.
    if (!running)
        freeGroup();
    // A refusal belongs to the state the daemon was in, so the port gets a fresh try.
    refusedPort_ = 0;
    updateGroup();
}

// The browser is made stopped and started once its signals are listened to, so that none of
// what it finds at once is lost.
void Responder::browse() {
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

void Responder::itemNew(const QDBusMessage& signal) {
    // The subscription names no sender, so the path is what ties a signal to the current browser.
    if (signal.path() != browserPath_ || browserPath_.isEmpty())
        return;
    const Arguments arguments = signal.arguments();
    // The flags are bits of the sixth argument, and the mask is 8 | 16 = 24: flags of 12 are
    // dropped, flags of 5 pass.
    if ((arguments.value(5).toUInt() & (LocalResult | OurOwnResult)) != 0)
        return;
    const FoundComputers::Sighting sighting = SightingOf(arguments);
    // A sighting stays in resolving_ after it is resolved, until it is removed, its resolving
    // fails or the daemon goes. A repeated ItemNew therefore starts no second call.
    if (resolving_.contains(sighting))
        return;
    resolving_.append(sighting);
    resolve(sighting);
}

void Responder::itemRemove(const QDBusMessage& signal) {
    if (signal.path() != browserPath_ || browserPath_.isEmpty())
        return;
    const FoundComputers::Sighting sighting = SightingOf(signal.arguments());
    // Done even when no address has come yet: this is what makes resolve() discard the late reply.
    resolving_.removeAll(sighting);
    if (found_.remove(sighting))
        emit foundChanged();
}

// An address of the family the copy was seen over, so that each sighting brings its own.
void Responder::resolve(const FoundComputers::Sighting& sighting) {
    // True while the sighting still stands, whether or not an address is known.
    const auto settled = [this, sighting] {
        return resolving_.contains(sighting);
    };
    // The protocol goes in twice: first the one the service was seen on, then the family of the
    // address wanted.
    call(
        QStringLiteral("/"), ServerInterface, QStringLiteral("ResolveService"),
        {sighting.interface, sighting.protocol, sighting.name, ServiceType, Domain,
         sighting.protocol, 0u},
        [this, sighting, settled](const Arguments& reply) {
            // Gone again while it was being resolved.
            if (!settled())
                return;
            // Values 7 and 8 of the reply are the address and the port. Text that is no address
            // gives a null QHostAddress, which is turned away below.
            QHostAddress address(reply.value(7).toString());
            // The daemon may still hold what this computer announced before, by another name
            // or from an earlier run: this computer is never offered.
            if (address.isNull() || QNetworkInterface::allAddresses().contains(address)) {
                qCDebug(lcNet).noquote()
                    << "LAN:" << sighting.name << "resolved to"
                    << (address.isNull() ? QStringLiteral("no address") : address.toString())
                    << "- not offered";
                return;
            }
            // A link-local address means nothing without the interface it was seen on.
            if (address.protocol() == QAbstractSocket::IPv6Protocol && address.isLinkLocal())
                address.setScopeId(QNetworkInterface::interfaceNameFromIndex(sighting.interface));
            qCDebug(lcNet).noquote()
                << "LAN:" << sighting.name << "resolved to"
                << PeerText(address.toString(), static_cast<quint16>(reply.value(8).toUInt()));
            if (found_.add(sighting, address))
                emit foundChanged();
        },
        [this, sighting] {
            qCDebug(lcNet).noquote() << "LAN:" << sighting.name << "could not be resolved";
            // Forgotten, so that a later ItemNew for the same sighting is resolved afresh.
            resolving_.removeAll(sighting);
        });
}

// The chain is GetHostName (only while no name is known), EntryGroupNew, AddService, Commit.
// groupBusy_ is held from the first call to the last reply, so no second chain can start and
// overwrite groupPath_. With 5000 announced and 6000 wanted, the old group is freed, the chain
// runs, announcedPort_ becomes 6000 and the closing updateGroup() finds nothing left to do.
void Responder::updateGroup() {
    if (groupBusy_ || !daemonUp_ || !serverRunning_)
        return;
    // A copy for the whole chain: wantedPort_ may change before Commit is answered, and
    // announcedPort_ must record the port that was sent.
    const quint16 port = wantedPort_;
    if (port == announcedPort_ || port == refusedPort_)
        return;
    // Comes before the test for 0, because withdrawing is just this: free the group and build no
    // new one.
    freeGroup();
    if (port == 0)
        return;
    groupBusy_ = true;
    // The steps are defined last to first. They capture by value, since they run after this
    // function has returned.
    const auto addService = [this, port] {
        // D-Bus tells argument types apart, so the port is wrapped as a quint16; a plain int would
        // go out as a 32-bit value.
        call(
            groupPath_, GroupInterface, QStringLiteral("AddService"),
            {AnyInterface, AnyProtocol, 0u, instance_, ServiceType, QString(), QString(),
             QVariant::fromValue<quint16>(port), QVariant::fromValue(QList<QByteArray>())},
            [this, port](const Arguments&) {
                call(
                    groupPath_, GroupInterface, QStringLiteral("Commit"), {},
                    [this, port](const Arguments&) {
                        // Cleared before updateGroup(), which would otherwise return at once and
                        // miss a port changed in the meantime.
                        groupBusy_ = false;
                        announcedPort_ = port;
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
                // Subscribed before Commit is sent, so that a name collision found while
                // registering is heard.
                listen(groupPath_, GroupInterface, QStringLiteral("StateChanged"),
                       SLOT(groupStateChanged(QDBusMessage)));
                addService();
            },
            [this] { groupFailed(); });
    };
    // Once known, the name is kept, including one taken after a collision, so later announcements
    // go out under it.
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

// Does not wait for the daemon's answer. Unsubscribing first keeps the dying group's signals out,
// and clearing the path afterwards keeps it from being freed twice. announcedPort_ is reset even
// without a group, so that updateGroup() sees the announcement as still to be made.
void Responder::freeGroup() {
    announcedPort_ = 0;
    if (groupPath_.isEmpty())
        return;
    unlisten(groupPath_, GroupInterface, QStringLiteral("StateChanged"),
             SLOT(groupStateChanged(QDBusMessage)));
    call(groupPath_, GroupInterface, QStringLiteral("Free"), {}, {});
    groupPath_.clear();
}

// Remembering the refusal keeps updateGroup() from asking for the same port over and over;
// setAnnounced(), a change in the daemon's running state or its restart lifts it.
void Responder::groupFailed() {
    groupBusy_ = false;
    refusedPort_ = wantedPort_;
    freeGroup();
}

// Another computer on the LAN announces the same name: take the responder's next one.
void Responder::groupStateChanged(const QDBusMessage& signal) {
    if (signal.path() != groupPath_ || groupPath_.isEmpty())
        return;
    const int state = signal.arguments().value(0).toInt();
    if (state == GroupFailure) {
        groupFailed();
        return;
    }
    if (state != GroupCollision)
        return;
    // The group with the colliding name goes first. groupBusy_ then keeps setAnnounced() from
    // starting a chain under the old name while the new one is fetched.
    freeGroup();
    groupBusy_ = true;
    call(
        QStringLiteral("/"), ServerInterface, QStringLiteral("GetAlternativeServiceName"),
        {instance_},
        [this](const Arguments& reply) {
            // Each collision starts from the last name taken, so repeated ones move on: "table",
            // "table #2", "table #3".
            instance_ = reply.value(0).toString();
            groupBusy_ = false;
            updateGroup();
        },
        [this] { groupFailed(); });
}

void Responder::listen(const QString& path, const QString& interface, const QString& name,
                       const char* slot) {
    // No sender named: naming one would have Qt ask the bus for its owner and wait.
    bus_.connect(QString(), path, interface, name, this, slot);
}

void Responder::unlisten(const QString& path, const QString& interface, const QString& name,
                         const char* slot) {
    // Qt matches on all of these, so they must be the same as those given to listen().
    bus_.disconnect(QString(), path, interface, name, this, slot);
}

void Responder::call(const QString& path, const QString& interface, const QString& method,
                     const Arguments& arguments, std::function<void(const Arguments&)> done,
                     std::function<void()> failed) {
    QDBusMessage message = QDBusMessage::createMethodCall(Service, path, interface, method);
    message.setArguments(arguments);
    // A child of this object, so that no reply is delivered after its destruction.
    auto* const pending = new QDBusPendingCallWatcher(bus_.asyncCall(message), this);
    // The value at sending time: a call sent under 3 and answered after daemonGone() has made it 4
    // runs neither callback.
    const int generation = generation_;
    connect(pending, &QDBusPendingCallWatcher::finished, this,
            [this, generation, done = std::move(done),
             failed = std::move(failed)](QDBusPendingCallWatcher* watcher) {
                // Before the early return, so that a dropped reply frees its watcher too.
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
