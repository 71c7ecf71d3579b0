// SPDX-License-Identifier: MIT
// The floor the program is judged by: the least a window can do to show what a peer sends, in a
// program that shares nothing with the game but Qt. One widget the size of the game's window
// paints it all by hand: a board of 25 x 25 cells of 14 pixels, a list of move lines, the count
// of moves and a chat of lines, laid out where the game has its board, move list, move counter
// and chat area. A message is read off the stream as the game reads it ("{...}" up to its "}",
// anything else up to the next "{"); a move marks a cell in the red of the last move, gives the
// mark before it back its own colour, lists its text and counts it, "{new}" clears all three,
// anything else is a chat line. Each move and new game is on the screen before
// the next message is read, as the game must show every one. A press on the board marks the cell
// and sends its move to the peer, one where the game has "Новая игра" clears the board and sends
// "{new}"; a key typed after a press where the game has its name field shows its letter there at
// once. Usage: tavlinor_floor [--per-read] PORT [ADDRESS]: listens on PORT, or with ADDRESS calls
// ADDRESS:PORT. With --per-read a move waits for the one paint after all that one read brought,
// as a window that paints once per turn of its event loop.
#include <QApplication>
#include <QHostAddress>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWidget>

#include <deque>

namespace {

constexpr int Cell = 14;
constexpr int Cells = 25;
const QRect BoardArea(201, 5, Cell* Cells, Cell* Cells);
const QRect MoveArea(5, 190, 111, 109);
const QRect ChatArea(1, 360, 447, 100);
// Where the game has "Новая игра".
const QRect NewGameButton(125, 35, 75, 25);
// Where the game has its name field.
const QRect NameField(5, 315, 186, 21);
// Where the game has its move counter ("Ходов:" and the count).
const QRect Counter(53, 70, 20, 13);
constexpr int LineHeight = 13;

class Floor : public QWidget {
public:
    explicit Floor(bool perRead)
        : perRead_(perRead)
        , board_(Cell * Cells, Cell * Cells, QImage::Format_RGB32) {
        setWindowTitle(QStringLiteral("Floor"));
        setAttribute(Qt::WA_OpaquePaintEvent);
        // The program's window, status bar and all.
        resize(554, 504);
        QFont small = font();
        small.setPixelSize(11);
        setFont(small);
        clearBoard();
    }

    void take(QTcpSocket* socket) {
        socket_ = socket;
        connect(socket, &QTcpSocket::readyRead, this, [this] { read(); });
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        painter.setClipRegion(event->region());
        painter.fillRect(event->rect(), QColor(0xF0, 0xF0, 0xF0));
        painter.drawImage(BoardArea.topLeft(), board_);
        drawLines(painter, MoveArea, moves_);
        drawLines(painter, ChatArea, chat_);
        if (event->rect().intersects(Counter) && moveCount_ > 0)
            painter.drawText(Counter, Qt::AlignLeft | Qt::AlignVCenter,
                             QString::number(moveCount_));
        if (event->rect().intersects(NameField)) {
            painter.fillRect(NameField, Qt::white);
            painter.drawText(NameField.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                             name_);
        }
    }

    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Backspace)
            name_.chop(1);
        else
            name_ += event->text();
        repaint(NameField);
    }

    void mousePressEvent(QMouseEvent* event) override {
        const QPoint at = event->position().toPoint();
        QByteArray message;
        if (BoardArea.contains(at))
            message = QStringLiteral("{%1,%2}")
                          .arg((at.x() - BoardArea.left()) / Cell + 1)
                          .arg((at.y() - BoardArea.top()) / Cell + 1)
                          .toLatin1();
        else if (NewGameButton.contains(at))
            message = "{new}";
        if (message.isEmpty() || !socket_)
            return;
        socket_->write(message);
        socket_->flush();
        handle(message);
    }

private:
    void read() {
        pending_ += socket_->readAll();
        while (!pending_.isEmpty()) {
            qsizetype end = 0;
            if (pending_.startsWith('{')) {
                end = pending_.indexOf('}');
                if (end < 0)
                    break;
                ++end;
            } else {
                end = pending_.indexOf('{');
                if (end < 0)
                    end = pending_.size();
            }
            handle(pending_.left(end));
            pending_.remove(0, end);
        }
    }

    void handle(const QByteArray& message) {
        if (message == "{new}") {
            // Only the marked cells and the listed lines change.
            clearBoard();
            last_ = QRect();
            changed_ += marked_;
            marked_ = QRegion();
            changed_ += QRect(MoveArea.left(), MoveArea.top(), MoveArea.width(),
                              static_cast<int>(moves_.size()) * LineHeight);
            moves_.clear();
            moves_.push_back(QString::fromLatin1(message));
            moveCount_ = 0;
            changed_ += Counter;
        } else if (message.startsWith('{')) {
            const qsizetype comma = message.indexOf(',');
            const int x = message.mid(1, comma - 1).toInt();
            const int y = message.mid(comma + 1, message.size() - comma - 2).toInt();
            if (x >= 1 && x <= Cells && y >= 1 && y <= Cells) {
                const QRect cell((x - 1) * Cell, (y - 1) * Cell, Cell - 1, Cell - 1);
                // The game shows the last move in red: two cells change, as in the game.
                QPainter board(&board_);
                if (!last_.isEmpty()) {
                    board.fillRect(last_, QColor(0x42, 0x18, 0xA5));
                    changed_ += last_.translated(BoardArea.topLeft());
                }
                board.fillRect(cell, QColor(0xC8, 0x10, 0x10));
                last_ = cell;
                changed_ += cell.translated(BoardArea.topLeft());
                marked_ += cell.translated(BoardArea.topLeft());
                ++moveCount_;
                changed_ += Counter;
            }
            keep(moves_, QString::fromLatin1(message), MoveArea);
        } else {
            keep(chat_, QString::fromLatin1(message), ChatArea);
        }
        // A move or a new game is on the screen before the next message is read, with all else
        // that changed in the same paint and flush; a chat line alone waits for the next one.
        if (message.startsWith('{') && !perRead_)
            repaint(changed_);
        else
            update(changed_);
        changed_ = QRegion();
    }

    void clearBoard() { board_.fill(QColor(0xFF, 0xFF, 0xE7)); }

    void keep(std::deque<QString>& lines, const QString& line, const QRect& area) {
        lines.push_back(line);
        // A full area moves its lines up a line on the screen and draws the new one alone.
        if (lines.size() > static_cast<std::size_t>(area.height() / LineHeight)) {
            lines.pop_front();
            scroll(0, -LineHeight,
                   QRect(area.left(), area.top(), area.width(),
                         static_cast<int>(lines.size() + 1) * LineHeight));
        }
        changed_ += QRect(area.left(), area.top() + static_cast<int>(lines.size() - 1) * LineHeight,
                          area.width(), LineHeight);
    }

    static void drawLines(QPainter& painter, const QRect& area, const std::deque<QString>& lines) {
        const QRect dirty = painter.clipBoundingRect().toAlignedRect().intersected(area);
        if (dirty.isEmpty())
            return;
        painter.fillRect(dirty, Qt::white);
        int top = area.top();
        for (const QString& line : lines) {
            const QRect place(area.left() + 2, top, area.width() - 2, LineHeight);
            if (place.intersects(dirty))
                painter.drawText(place, Qt::AlignLeft | Qt::AlignVCenter, line);
            top += LineHeight;
        }
    }

    const bool perRead_;
    QImage board_;
    QString name_;
    std::deque<QString> moves_;
    std::deque<QString> chat_;
    QByteArray pending_;
    QRegion changed_;
    QRegion marked_;
    // The cell of the last move, on the board's picture.
    QRect last_;
    int moveCount_ = 0;
    QTcpSocket* socket_ = nullptr;
};

} // namespace

int main(int argc, char* argv[]) {
    // The cheapest way to the screen for a few small rectangles: through the connection, not
    // shared memory, which costs a round trip to the server before every paint.
    qputenv("QT_XCB_NO_MITSHM", "1");
    QApplication app(argc, argv);
    QStringList arguments = app.arguments();
    const bool perRead = arguments.removeAll(QStringLiteral("--per-read")) > 0;
    if (arguments.size() < 2)
        return 2;
    const quint16 port = arguments[1].toUShort();
    Floor floor(perRead);
    floor.show();
    QTcpServer server;
    if (arguments.size() > 2) {
        auto* socket = new QTcpSocket(&floor);
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        socket->connectToHost(QHostAddress(arguments[2]), port);
        floor.take(socket);
    } else {
        if (!server.listen(QHostAddress::Any, port))
            return 1;
        QObject::connect(&server, &QTcpServer::newConnection, &floor, [&] {
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
                floor.take(socket);
            }
        });
    }
    return app.exec();
}
