// SPDX-License-Identifier: MIT
// libFuzzer target for the way in: arbitrary bytes, cut into arbitrary reads, go through what a
// connection does with received bytes (splitting, the code page, the two parsers, the game and its
// board) with no window around it, and the board and the splitter are checked after every message.
//
// Input: the low four bits of the first byte give n, the next n bytes the sizes of the reads,
// used in turn (a 0 is an empty read); the rest is what the peer sends. With n = 0 it all comes in
// one read.
#include "board/game.h"
#include "board/pole.h"
#include "net/messagesplitter.h"
#include "net/movetext.h"
#include "net/receivedmessage.h"
#include "platform/base/codepage.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <vector>

namespace {

// A fuzzer has to stop at the first broken rule; the message says which one.
void Require(bool holds, const char* rule) {
    if (!holds) {
        std::fprintf(stderr, "broken: %s\n", rule);
        __builtin_trap();
    }
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The length of a whole "{new}" or "{digits,digits}" beginning at `from`, 0 when none begins
// there: a chat line keeps one only where chat text follows it.
qsizetype WholeTokenAt(QByteArrayView bytes, qsizetype from) {
    const QByteArrayView tail = bytes.sliced(from);
    if (tail.startsWith("{new}")) {
        return 5;
    }
    if (tail.isEmpty() || tail.at(0) != '{') {
        return 0;
    }
    qsizetype i = 1;
    while (i < tail.size() && IsDigit(tail.at(i))) {
        ++i;
    }
    if (i == 1 || i >= tail.size() || tail.at(i) != ',') {
        return 0;
    }
    const qsizetype yFrom = ++i;
    while (i < tail.size() && IsDigit(tail.at(i))) {
        ++i;
    }
    return i > yFrom && i < tail.size() && tail.at(i) == '}' ? i + 1 : 0;
}

// Whether all of `bytes` is a proper beginning of "{new}" or "{digits,digits}".
bool BeginningOfToken(QByteArrayView bytes) {
    if (bytes.isEmpty() || bytes.at(0) != '{') {
        return false;
    }
    if (QByteArrayView("{new}").startsWith(bytes) && bytes.size() < 5) {
        return true;
    }
    qsizetype commas = 0;
    for (qsizetype i = 1; i < bytes.size(); ++i) {
        if (bytes.at(i) == ',' && i > 1 && commas == 0) {
            ++commas;
        } else if (!IsDigit(bytes.at(i))) {
            return false;
        }
    }
    return true;
}

void CheckMessage(QByteArrayView message) {
    Require(!message.isEmpty(), "an empty message was taken");
    if (message.at(0) == '{') {
        // From '{' to the first '}', or a '{' run that gave up waiting and has no '}' at all.
        const qsizetype close = message.indexOf('}');
        Require(close < 0 || close == message.size() - 1, "a '}' inside a braced message");
        return;
    }
    for (qsizetype open = message.indexOf('{'); open >= 0; open = message.indexOf('{', open + 1)) {
        const qsizetype token = WholeTokenAt(message, open);
        if (token > 0) {
            Require(open + token < message.size(), "a chat line ends in a whole token");
            Require(WholeTokenAt(message, open + token) == 0,
                    "a chat line swallowed a token followed by another");
        }
    }
}

// A chat line taken while bytes remain was cut where a message begins: a whole token that ends
// what has come or is followed by another, whole or begun, or the beginning of one.
void CheckChatCut(QByteArrayView rest) {
    if (rest.isEmpty()) {
        return;
    }
    const qsizetype token = WholeTokenAt(rest, 0);
    if (token == 0) {
        Require(BeginningOfToken(rest) && rest.size() <= MaxWaitingBytes,
                "a chat line was cut where no message begins");
        return;
    }
    const QByteArrayView after = rest.sliced(token);
    Require(after.isEmpty() || WholeTokenAt(after, 0) > 0 ||
                (BeginningOfToken(after) && after.size() <= MaxWaitingBytes),
            "a chat line was cut before a token with chat text after it");
}

// What is left once nothing more can be taken is a '{' that may still become a token.
void CheckWaiting(QByteArrayView pending) {
    if (pending.isEmpty()) {
        return;
    }
    Require(pending.at(0) == '{', "a chat line was held back");
    Require(!pending.contains('}'), "a closed message was held back");
    Require(pending.size() <= MaxWaitingBytes, "more than MaxWaitingBytes held back");
}

// The parsers restated plainly: digits before the first comma for x, after the last for y.
std::optional<std::int32_t> DigitsValue(const QString& digits) {
    if (digits.isEmpty()) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (const QChar c : digits) {
        value = value * 10 + (c.unicode() - u'0');
        if (value > std::numeric_limits<std::int32_t>::max()) {
            return std::nullopt;
        }
    }
    return static_cast<std::int32_t>(value);
}

QString DigitsOf(const QString& text, qsizetype from, qsizetype to) {
    QString digits;
    for (qsizetype i = from; i < to; ++i) {
        if (text.at(i) >= u'0' && text.at(i) <= u'9') {
            digits.append(text.at(i));
        }
    }
    return digits;
}

QString DigitsOfX(const QString& text) {
    const qsizetype comma = text.indexOf(u',');
    return DigitsOf(text, 0, comma < 0 ? text.size() : comma);
}

QString DigitsOfY(const QString& text) {
    const qsizetype comma = text.lastIndexOf(u',');
    return comma < 0 ? QString() : DigitsOf(text, comma + 1, text.size());
}

std::optional<std::int32_t> ExpectedX(const QString& text) {
    return DigitsValue(DigitsOfX(text));
}

std::optional<std::int32_t> ExpectedY(const QString& text) {
    return DigitsValue(DigitsOfY(text));
}

// Whether the mark at (x, y) is part of five in a row, found without FindWinner.
bool MakesFive(const pole& board, std::int32_t x, std::int32_t y) {
    const Mark mark = board.CellAt(x, y);
    const auto same = [&](std::int32_t cx, std::int32_t cy) {
        return cx >= 1 && cx <= BoardSize && cy >= 1 && cy <= BoardSize &&
               board.CellAt(cx, cy) == mark;
    };
    static constexpr std::int32_t directions[][2] = {{1, 0}, {0, 1}, {1, 1}, {1, -1}};
    for (const auto& [dx, dy] : directions) {
        std::int32_t run = 1;
        for (std::int32_t i = 1; same(x + i * dx, y + i * dy); ++i) {
            ++run;
        }
        for (std::int32_t i = 1; same(x - i * dx, y - i * dy); ++i) {
            ++run;
        }
        if (run >= 5) {
            return true;
        }
    }
    return false;
}

// The checks need no coverage of their own: that would only steer the fuzzer through them.
__attribute__((no_sanitize("coverage"))) void CheckBoard(const pole& board) {
    std::int32_t crosses = 0;
    std::int32_t noughts = 0;
    for (const auto& column : board.Cells) {
        for (const Mark cell : column) {
            Require(cell == Empty || cell == Nought || cell == Cross, "a cell holds no mark value");
            crosses += cell == Cross ? 1 : 0;
            noughts += cell == Nought ? 1 : 0;
        }
    }
    const std::int32_t k = board.MoveCount;
    Require(k == crosses + noughts, "MoveCount differs from the marks on the board");
    if (k == 0) {
        Require(board.LastX == 0 && board.LastY == 0, "no move yet but LastX/LastY set");
        Require(board.CurrentMark == Nought, "no move yet but the next mark is not a cross");
        return;
    }
    Require(board.LastX >= 1 && board.LastX <= BoardSize && board.LastY >= 1 &&
                board.LastY <= BoardSize,
            "LastX/LastY off the board");
    Require(board.CellAt(board.LastX, board.LastY) == board.CurrentMark,
            "the last cell does not hold CurrentMark");
    Require(board.CurrentMark == (k % 2 == 1 ? Cross : Nought), "CurrentMark out of turn");
    Require(crosses == (k + 1) / 2 && noughts == k / 2, "crosses and noughts do not alternate");
}

// What the checks know of the game besides the board itself.
struct Watch {
    std::int32_t placedCalls = 0;
    // Whose five is on the board: no mark may be placed until a new game.
    Mark winner = Empty;
};

// Reads a message and plays it in the game as the window does, and checks what that did against
// the rules restated here.
void HandleMessage(Game& game, const QByteArray& bytes, Watch& watch) {
    const pole& board = game.board();
    const ReceivedMessage message = ReadReceivedMessage(bytes);
    const QString& text = message.text;
    Require(text.size() == bytes.size(), "the code page is not one byte a character");
    Require(ToCodePage(text) == bytes, "the code page does not give the bytes back");
    const ReceivedMessage::Kind expectedKind =
        text.isEmpty()                       ? ReceivedMessage::Kind::Nothing
        : text == QLatin1String(NewGameText) ? ReceivedMessage::Kind::NewGame
        : text.startsWith(u'{')              ? ReceivedMessage::Kind::Move
                                             : ReceivedMessage::Kind::Chat;
    Require(message.kind == expectedKind, "the text was read as another kind of message");

    const pole before = board;
    const std::int32_t callsBefore = watch.placedCalls;
    const ReceivedPlay play = game.PlayReceived(message);
    const auto unchanged = [&] {
        return board.Cells == before.Cells && board.MoveCount == before.MoveCount &&
               board.LastX == before.LastX && board.LastY == before.LastY &&
               board.CurrentMark == before.CurrentMark && watch.placedCalls == callsBefore;
    };
    Require(play.fault.has_value() == (play.kind == ReceivedPlay::Kind::Unreadable),
            "a fault without an unreadable move, or an unreadable move without one");
    if (message.kind == ReceivedMessage::Kind::NewGame) {
        Require(play.kind == ReceivedPlay::Kind::Cleared, "a new game did not clear the board");
        Require(board.MoveCount == 0 && board.LastX == 0 && board.LastY == 0 &&
                    board.CurrentMark == Nought && board.Cells == pole{}.Cells,
                "a new game left something on the board");
        watch.winner = Empty;
        return;
    }
    if (message.kind != ReceivedMessage::Kind::Move) {
        Require(play.kind == ReceivedPlay::Kind::Untouched, "chat or nothing played on the board");
        Require(unchanged(), "chat or nothing changed the board");
        return;
    }
    const std::optional<std::int32_t> x = ExpectedX(text);
    const std::optional<std::int32_t> y = ExpectedY(text);
    if (!x || !y) {
        Require(play.kind == ReceivedPlay::Kind::Unreadable, "an unreadable move was read");
        const QString& digits = play.fault->digits;
        Require(play.fault->kind ==
                    (digits.isEmpty() ? NumberFault::Kind::NoDigits : NumberFault::Kind::TooLarge),
                "a fault of another kind than its digits show");
        Require(digits == (!x ? DigitsOfX(text) : DigitsOfY(text)),
                "a fault that tells of other digits than the number's");
        Require(unchanged(), "an unreadable move changed the board");
        return;
    }
    Require(play.kind == ReceivedPlay::Kind::Placed || play.kind == ReceivedPlay::Kind::Refused,
            "a readable move was neither placed nor refused");
    Require(play.x == *x && play.y == *y, "the move was played at another cell");
    const bool onBoard = *x >= 1 && *x <= BoardSize && *y >= 1 && *y <= BoardSize;
    const bool cellFree = onBoard && before.CellAt(*x, *y) == Empty;
    const bool placed = play.kind == ReceivedPlay::Kind::Placed;
    Require(placed == (watch.winner == Empty && cellFree),
            "a move placed or refused against the rules");
    if (placed) {
        Require(board.MoveCount == before.MoveCount + 1, "a placed mark did not count once");
        Require(watch.placedCalls == callsBefore + 1, "the move count not told once");
        Require(board.LastX == *x && board.LastY == *y, "LastX/LastY are not the move");
        watch.winner = MakesFive(board, *x, *y) ? board.CellAt(*x, *y) : Empty;
    } else {
        Require(unchanged(), "a refused move changed the board");
    }
    Require(play.winner == watch.winner, "the winner told is not the one on the board");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::size_t cutCount = std::min<std::size_t>(data[0] & 0x0f, size - 1);
    const std::vector<std::size_t> cuts(data + 1, data + 1 + cutCount);
    const QByteArray sent(reinterpret_cast<const char*>(data + 1 + cutCount),
                          static_cast<qsizetype>(size - 1 - cutCount));

    Game game; // as the window starts, with a new game
    const pole& board = game.board();
    Watch watch;
    QObject::connect(&game, &Game::moveCountChanged, [&](std::int32_t count) {
        ++watch.placedCalls;
        Require(count == board.MoveCount, "the move count told is another");
        std::int32_t marks = 0;
        for (const auto& column : board.Cells) {
            marks += static_cast<std::int32_t>(std::count(column.begin(), column.end(), Cross) +
                                               std::count(column.begin(), column.end(), Nought));
        }
        Require(marks == count, "the move count told before the move was on the board");
    });

    QByteArray pending;
    QByteArray taken;
    qsizetype fed = 0;
    std::size_t nextCut = 0;
    std::size_t emptyReadsInARow = 0;
    while (fed < sent.size()) {
        qsizetype length = sent.size() - fed;
        if (!cuts.empty()) {
            length = std::min<qsizetype>(static_cast<qsizetype>(cuts[nextCut]), length);
            nextCut = (nextCut + 1) % cuts.size();
            // Sizes that are all 0 would never finish: the rest then comes in one read.
            emptyReadsInARow = length == 0 ? emptyReadsInARow + 1 : 0;
            if (emptyReadsInARow > cuts.size()) {
                length = sent.size() - fed;
            }
        }
        pending.append(sent.sliced(fed, length));
        fed += length;
        while (const std::optional<QByteArray> message = TakeMessage(pending)) {
            CheckMessage(*message);
            if (message->at(0) != '{') {
                CheckChatCut(pending);
            }
            taken.append(*message);
            HandleMessage(game, *message, watch);
            CheckBoard(board);
        }
        CheckWaiting(pending);
        Require(taken.size() + pending.size() == fed, "bytes lost or doubled by the splitter");
    }
    Require(taken + pending == sent, "the messages and the rest are not what was sent");
    return 0;
}
