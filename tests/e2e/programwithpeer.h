// SPDX-License-Identifier: MIT
#pragma once

#include <QImage>
#include <QString>

#include <functional>
#include <memory>

#include <sys/resource.h>

#include "e2e/expectedgame.h"
#include "e2e/owncomputers.h"
#include "e2e/programcopy.h"
#include "e2e/virtualdisplay.h"
#include "e2e/waiting.h"
#include "e2e/windowlayout.h"
#include "support/networknamespace.h"
#include "support/rawconnection.h"

// The real program on its computer, with a display of its own, and a second computer on a cable
// to it from which a test speaks as a peer, byte by byte.
struct ProgramWithPeer {
    static QString ProgramAddress() { return QStringLiteral("10.199.0.1"); }
    static QString PeerAddress() { return QStringLiteral("10.199.0.2"); }
    static constexpr quint16 Port = 1024;

    // Makes both computers and starts the program with the limit of open files a desktop
    // session gives; `skip` says why this machine cannot, `failure` what went wrong.
    OwnComputers start(rlim_t softOpenFiles, rlim_t hardOpenFiles) {
        OwnComputers computers =
            MakeOwnComputers(layout, programNet, QStringLiteral("prog"), ProgramAddress(), peerNet,
                             QStringLiteral("peer"), PeerAddress());
        if (!computers.skip.isEmpty() || !computers.failure.isEmpty())
            return computers;
        screen = std::make_unique<VirtualDisplay>();
        if (const QString started = screen->start(); !started.isEmpty())
            return {QStringLiteral("no virtual display can be had here: ") + started, {}};
        program = std::make_unique<ProgramCopy>(*screen, *programNet, layout);
        program->setOpenFileLimit(softOpenFiles, hardOpenFiles);
        if (beforeProgram)
            if (const QString ready = beforeProgram(); !ready.isEmpty())
                return {{}, ready};
        if (const QString running = program->start(); !running.isEmpty())
            return {{}, running};
        listening = program->statusBar();
        return {};
    }

    // As start(), and then `peer` from the second computer, connected to the program.
    OwnComputers startConnected(rlim_t softOpenFiles, rlim_t hardOpenFiles,
                                std::unique_ptr<RawConnection>& peer) {
        OwnComputers computers = start(softOpenFiles, hardOpenFiles);
        if (computers.skip.isEmpty() && computers.failure.isEmpty())
            peer = connectPeer(computers.failure);
        return computers;
    }

    // A third computer on a cable of its own to the program's; empty on success.
    QString addStranger() {
        strangerNet = std::make_unique<NetworkNamespace>(QStringLiteral("strg"));
        if (const QString problem = strangerNet->create(); !problem.isEmpty())
            return problem;
        return NetworkNamespace::Link(*programNet,
                                      ProgramAddressForStranger() + QStringLiteral("/24"),
                                      *strangerNet, StrangerAddress() + QStringLiteral("/24"),
                                      QStringLiteral("tvc"), QStringLiteral("tvd"));
    }
    static QString ProgramAddressForStranger() { return QStringLiteral("10.199.1.1"); }
    static QString StrangerAddress() { return QStringLiteral("10.199.1.2"); }

    void stop() {
        program.reset();
        screen.reset();
        programNet.reset();
        peerNet.reset();
        strangerNet.reset();
    }

    QString statusIsListening() const {
        return WaitUntilFine([&] {
            return program->statusBar() == listening
                       ? QString()
                       : QStringLiteral("the status bar does not read \"Listening...\"");
        });
    }

    // Waits until the program's board shows `game`, cell for cell.
    QString boardShows(const ExpectedGame& game) const {
        return WaitUntilFine(
            [&] { return game.differenceFrom(program->board(), program->coveringBoard()); });
    }

    // Closes every box the program has open; empty once none is.
    QString closeAllBoxes() const {
        for (int round = 0; round < 20; ++round) {
            const QList<QRect> open = program->boxes();
            if (open.isEmpty())
                return {};
            if (const QString closed = program->closeBox(open.first()); !closed.isEmpty())
                return closed;
        }
        return QStringLiteral("boxes keep opening");
    }

    // What every test leaves to the next: its screen kept if it failed, no box open, `peer`
    // gone and the program listening again. Empty when it is so.
    QString endTest(std::unique_ptr<RawConnection>& peer) {
        if (screen)
            screen->saveIfFailed();
        if (!program)
            return {};
        if (const QString closed = closeAllBoxes(); !closed.isEmpty())
            return closed;
        peer.reset();
        return statusIsListening();
    }

    // A peer from the second computer, once the program shows it as connected; null, with
    // `problem` saying why, otherwise. `receiveBuffer` as RawConnection::ConnectFrom takes it.
    std::unique_ptr<RawConnection> connectPeer(QString& problem, int receiveBuffer = 0) const {
        std::unique_ptr<RawConnection> peer =
            RawConnection::ConnectFrom(*peerNet, ProgramAddress(), Port, problem, receiveBuffer);
        if (!peer)
            return nullptr;
        problem = WaitUntilFine([&] {
            return program->statusBar() == listening
                       ? QStringLiteral("the program does not show the peer as connected")
                       : QString();
        });
        return problem.isEmpty() ? std::move(peer) : nullptr;
    }

    // Run once the computers and the display stand, before the program starts: what else the
    // program's computer has running. Empty on success.
    std::function<QString()> beforeProgram;

    WindowLayout layout;
    std::unique_ptr<NetworkNamespace> programNet;
    std::unique_ptr<NetworkNamespace> peerNet;
    std::unique_ptr<NetworkNamespace> strangerNet;
    std::unique_ptr<VirtualDisplay> screen;
    std::unique_ptr<ProgramCopy> program;
    // The status bar while the program listens with no peer.
    QImage listening;
};
