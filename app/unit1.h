// SPDX-License-Identifier: MIT
#pragma once

#include <QDeadlineTimer>
#include <QWidget>

#include <memory>
#include <optional>

#include "board/boardpicture.h"
#include "board/game.h"
#include "board/pole.h"
#include "board/tileset.h"
#include "platform/widgets/savedialog.h"

namespace Ui {
class TForm1;
}
class HomeRouter;
class Link;
class LocalIPReport;
class QHostInfo;
class QLabel;
class QStringListModel;
class LanDiscovery;
class TForm2;
struct LinkState;

// The TCP port every copy listens on and connects to.
inline constexpr quint16 TavlinorPort = 1024;

// The main window: the board, the game buttons, the move list, the chat panel and the link to the
// partner. Its handlers live in a file for each part of the window: app/boardview.cpp,
// app/gameflow.cpp, app/sockethandlers.cpp, app/chatpanel.cpp.
class TForm1 : public QWidget {
    Q_OBJECT

public:
    // Tests hand other ports in, so that copies run side by side without port 1024.
    explicit TForm1(quint16 listenPort = TavlinorPort, quint16 connectPort = TavlinorPort,
                    QWidget* parent = nullptr);
    ~TForm1() override;

    // Both network endpoints and the partner rules over them.
    Link* link() const { return PeerLink; }
    // Made the first time it is asked for.
    TForm2* aboutBox();

    QString StatusText() const;

    // The game, kept in step with the peer's copy, and whose turn it is here.
    Game game;
    // Its board, as the rest of the window reads it.
    const pole& Board = game.board();
    // Set when the listening endpoint accepts a connection.
    bool IsServer = false;
    bool ListenToggle = false;
    // The text last confirmed in the Connect dialog.
    QString PeerHost;

    // Connections (app/sockethandlers.cpp).
    void ToggleListening();
    void SendToPeer(const QString& text);
    void Button3Click(); // "Connect"
    void Button2Click(); // "LocalIP"
    // From start-up on, "LocalIP" also asks this router to forward the port.
    void useRouter(HomeRouter* router);
    // A peer that called became the link.
    void ServerSocket1ClientConnect();
    void ServerSocket1Accept();
    void ServerSocket1ClientRead(const QByteArray& message);
    // The partner's accepted connection failed, with its errno.
    void ServerSocket1ClientError(int ErrorNumber);
    void ClientSocket1Connect(const LinkState& state);
    void ClientSocket1Disconnect();
    void ClientSocket1Read(const QByteArray& message);
    void ClientSocket1Error();

    // Game flow (app/gameflow.cpp).
    void Button1Click();                // "Новая игра"
    void Image1MouseDown(int X, int Y); // the board picture
    // A cell chosen on the board, by a press or by the keyboard: the local move.
    void Image1CellChosen(std::int32_t x, std::int32_t y);
    void Button16Click(); // "Повтор хода"
    // One whole message as it came from the peer.
    void HandleReceivedMessage(const QByteArray& bytes);

    // Board view (app/boardview.cpp).
    void PaintBoard();
    // Opens the box that tells who won, if anyone: `winner` as pole::FindWinner gives it.
    void AnnounceWinner(std::int32_t winner);
    void Image1MouseMove(int X, int Y); // the board picture
    // The cell under the pointer or the keyboard's cursor, in Label8.
    void ShowCellInLabel(std::int32_t x, std::int32_t y);
    void Button8Click(); // "Сохранить" above the move list

    // Chat (app/chatpanel.cpp).
    void Edit1KeyDown(int Key); // the chat entry
    void Button5Click();        // "Очистить"
    void Button6Click();        // "Сохранить" under the name
    void AppendQuickPhrase(const QString& phrase);

    // This window (app/unit1.cpp).
    void Button4Click(); // "О программе"

private:
    // This window (app/unit1.cpp).
    void FormCreate();
    void SetStatusText(const QString& text);
    void NameControls();
    void ConnectHandlers();

    // Game flow (app/gameflow.cpp).
    // What the window shows of the game as the game tells it.
    void ConnectGame();
    // The board open or closed to presses, and the words that tell whose move it is.
    void ShowTurn(Turn turn);
    void ShowMoveCount(std::int32_t count);

    // Board view (app/boardview.cpp).
    // What a screen reader is told of a cell as the board shows it.
    QString CellName(QPoint cell) const;

    // Connections (app/sockethandlers.cpp).
    void ConnectSocketHandlers();
    // Names the link in the status bar while one stands, else tells whether this copy listens.
    void ShowLink(const LinkState& state);
    void ShowLocalIP(const QHostInfo& own);
    void FollowLan();
    void UpdateAnnouncement();

    // Chat (app/chatpanel.cpp).
    void ConnectQuickPhrases();
    void RefuseNamesReadAsMoves();

    std::unique_ptr<Ui::TForm1> ui;
    TileSet ImageList1;
    QLabel* statusPanel = nullptr;
    // ServerSocket1 and ClientSocket1, and who the partner is.
    Link* PeerLink = nullptr;
    // Announces this copy while it listens and finds the others; their names as the Connect
    // dialog offers them.
    LanDiscovery* lan = nullptr;
    QStringListModel* foundNames = nullptr;
    // Null while no router is looked for.
    LocalIPReport* localIPReport = nullptr;
    SaveDialog SaveDialog1{this};
    SaveDialog SaveDialog2{this};
    // Built on first use: start-up need not pay for a box few open.
    TForm2* Form2 = nullptr;
    // What Image1 shows now; empty until the first PaintBoard.
    std::optional<ShownBoard> shownBoard;
    // Until when a new peer starts no sound.
    QDeadlineTimer soundPause;
};
