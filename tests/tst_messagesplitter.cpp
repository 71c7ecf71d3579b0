// SPDX-License-Identifier: MIT
#include "net/messagesplitter.h"

#include <QTest>

namespace {

// Every message that can be taken now, in order.
QByteArrayList TakeAll(QByteArray& pending) {
    QByteArrayList taken;
    // The loop ends on an absent optional, not on an empty message. Whatever TakeMessage leaves
    // unfinished therefore stays in pending for the next read, and each message it returns must
    // shrink pending, or the loop would not end.
    while (const std::optional<QByteArray> message = TakeMessage(pending)) {
        taken.append(*message);
    }
    return taken;
}

// Judges by the first byte alone, so a malformed brace message such as "{nx" would count as a
// token too. That suits the streams of anyChunking, where no chat starts with a brace.
QByteArrayList NonChat(const QByteArrayList& messages) {
    QByteArrayList tokens;
    for (const QByteArray& message : messages) {
        if (message.startsWith('{')) {
            tokens.append(message);
        }
    }
    return tokens;
}

} // namespace

// Qt Test pairs the slots by name: X_data fills a table and X runs once for each of its rows. A
// slot without such a partner, like flood, runs once.
class TestMessageSplitter : public QObject {
    Q_OBJECT

private slots:
    void split_data();
    void split();
    void anyChunking_data();
    void anyChunking();
    void flood();
};

// Each chunk is appended as if one read brought it, then everything that can be taken is.
void TestMessageSplitter::split_data() {
    // The names and types given here must match the QFETCH lines in split(), which looks the
    // columns up by name while the test runs.
    QTest::addColumn<QByteArrayList>("chunks");
    QTest::addColumn<QByteArrayList>("taken");
    QTest::addColumn<QByteArray>("rest");

    // One brace and MaxWaitingBytes - 1 digits make exactly MaxWaitingBytes bytes: the longest
    // unfinished move that may still wait for its end.
    const QByteArray ones64 = '{' + QByteArray(MaxWaitingBytes - 1, '1');
    // One byte past the limit. It could still grow into a move, but it is too long to be held
    // back.
    const QByteArray ones65 = '{' + QByteArray(MaxWaitingBytes, '1');

    // One read of no bytes. It must give no message at all, since an empty one would count as
    // taken and keep the loop in TakeAll going.
    QTest::newRow("empty") << QByteArrayList{""} << QByteArrayList{} << QByteArray();
    QTest::newRow("new game then move")
        << QByteArrayList{"{new}{5,6}"} << QByteArrayList{"{new}", "{5,6}"} << QByteArray();
    QTest::newRow("two moves") << QByteArrayList{"{3,4}{5,6}"} << QByteArrayList{"{3,4}", "{5,6}"}
                               << QByteArray();
    // Chat carries no end mark of its own. It ends here because a whole move follows it and closes
    // the read.
    QTest::newRow("chat then move")
        << QByteArrayList{"Guest: hi{3,4}"} << QByteArrayList{"Guest: hi", "{3,4}"} << QByteArray();
    QTest::newRow("move then chat with comma")
        << QByteArrayList{"{3,4}Guest: yes, ok"} << QByteArrayList{"{3,4}", "Guest: yes, ok"}
        << QByteArray();
    QTest::newRow("chat then new game")
        << QByteArrayList{"hello{new}"} << QByteArrayList{"hello", "{new}"} << QByteArray();
    QTest::newRow("move without its end waits")
        << QByteArrayList{"{12"} << QByteArrayList{} << QByteArray("{12");
    QTest::newRow("move completed by next read")
        << QByteArrayList{"{12", ",13}"} << QByteArrayList{"{12,13}"} << QByteArray();
    // Nothing is taken after "{1" or "{12,". The third read makes pending "{12,13}{4", so the move
    // goes out and "{4" starts the next wait.
    QTest::newRow("move in three reads")
        << QByteArrayList{"{1", "2,", "13}{4"} << QByteArrayList{"{12,13}"} << QByteArray("{4");
    QTest::newRow("new game in two reads")
        << QByteArrayList{"{new", "}{1", ",2}"} << QByteArrayList{"{new}", "{1,2}"} << QByteArray();
    QTest::newRow("brace alone waits")
        << QByteArrayList{"{"} << QByteArrayList{} << QByteArray("{");
    QTest::newRow("start of new game waits")
        << QByteArrayList{"{ne"} << QByteArrayList{} << QByteArray("{ne");
    QTest::newRow("new game but its end waits")
        << QByteArrayList{"{new"} << QByteArrayList{} << QByteArray("{new");
    QTest::newRow("x and comma wait")
        << QByteArrayList{"{12,"} << QByteArrayList{} << QByteArray("{12,");
    // After "{n" only "{new}" was possible, and the x rules that out. The bytes go out at once,
    // because no later read could make a token of them.
    QTest::newRow("no longer new game")
        << QByteArrayList{"{nx"} << QByteArrayList{"{nx"} << QByteArray();
    QTest::newRow("letter after brace")
        << QByteArrayList{"{x"} << QByteArrayList{"{x"} << QByteArray();
    QTest::newRow("minus after brace")
        << QByteArrayList{"{-3"} << QByteArrayList{"{-3"} << QByteArray();
    QTest::newRow("comma without x")
        << QByteArrayList{"{,"} << QByteArrayList{"{,"} << QByteArray();
    QTest::newRow("second comma") << QByteArrayList{"{1,2,"} << QByteArrayList{"{1,2,"}
                                  << QByteArray();
    // "{1" waits after the first read. The x then makes "{1x", which can be no move, so both reads
    // leave as one message.
    QTest::newRow("waiting move spoilt by next read")
        << QByteArrayList{"{1", "x"} << QByteArrayList{"{1x"} << QByteArray();
    QTest::newRow("upper-case new game")
        << QByteArrayList{"{NEW}"} << QByteArrayList{"{NEW}"} << QByteArray();
    QTest::newRow("letters in braces")
        << QByteArrayList{"{ab}"} << QByteArrayList{"{ab}"} << QByteArray();
    // Here the closing brace is already in the read and ends the message. In "minus after brace"
    // there is none yet, and everything read so far goes out.
    QTest::newRow("negative move ends at its brace")
        << QByteArrayList{"{-3,-4}"} << QByteArrayList{"{-3,-4}"} << QByteArray();
    // Text that opens with a brace but is no token is not searched for a move inside it. The first
    // '}' is the one after 4, so {3,4} stays part of the message.
    QTest::newRow("brace message runs to first closing brace")
        << QByteArrayList{"{xGuest: hi{3,4}"} << QByteArrayList{"{xGuest: hi{3,4}"} << QByteArray();
    QTest::newRow("stray closing brace after move")
        << QByteArrayList{"{3,4}}"} << QByteArrayList{"{3,4}", "}"} << QByteArray();
    QTest::newRow("braces in chat that are no token")
        << QByteArrayList{"a{b}c"} << QByteArrayList{"a{b}c"} << QByteArray();
    QTest::newRow("empty y in chat")
        << QByteArrayList{"x{1,}y"} << QByteArrayList{"x{1,}y"} << QByteArray();
    // The search for the end of the chat must go on past {b}, which is no token, to reach the move
    // that closes the read.
    QTest::newRow("chat with a false brace then a move")
        << QByteArrayList{"a{b}c{3,4}"} << QByteArrayList{"a{b}c", "{3,4}"} << QByteArray();
    // A brace at the end of a read may be the start of a token, so the chat before it is released
    // and the brace alone is held.
    QTest::newRow("chat then lone brace")
        << QByteArrayList{"hi{"} << QByteArrayList{"hi"} << QByteArray("{");
    QTest::newRow("chat then start of move")
        << QByteArrayList{"hi{12"} << QByteArrayList{"hi"} << QByteArray("{12");
    QTest::newRow("chat then start of new game")
        << QByteArrayList{"hi{new"} << QByteArrayList{"hi"} << QByteArray("{new");
    // A new-game or move text inside chat text splits it only where it ends the read or another
    // such text follows it.
    QTest::newRow("name holding a move")
        << QByteArrayList{"x{3,4}: hi"} << QByteArrayList{"x{3,4}: hi"} << QByteArray();
    QTest::newRow("name holding a new game")
        << QByteArrayList{"a{new}: hi"} << QByteArrayList{"a{new}: hi"} << QByteArray();
    QTest::newRow("name holding a move, line ending in a move")
        << QByteArrayList{"x{3,4}: hi{5,6}"} << QByteArrayList{"x{3,4}: hi", "{5,6}"}
        << QByteArray();
    QTest::newRow("chat then two moves")
        << QByteArrayList{"hi{3,4}{5,6}"} << QByteArrayList{"hi", "{3,4}", "{5,6}"} << QByteArray();
    QTest::newRow("chat then move then new game")
        << QByteArrayList{"hi{3,4}{new}"} << QByteArrayList{"hi", "{3,4}", "{new}"} << QByteArray();
    QTest::newRow("chat then move then start of a move")
        << QByteArrayList{"hi{3,4}{5"} << QByteArrayList{"hi", "{3,4}"} << QByteArray("{5");
    QTest::newRow("chat then move then lone brace")
        << QByteArrayList{"hi{3,4}{"} << QByteArrayList{"hi", "{3,4}"} << QByteArray("{");
    QTest::newRow("move then false braces stay in chat")
        << QByteArrayList{"hi{3,4}{b}"} << QByteArrayList{"hi{3,4}{b}"} << QByteArray();
    QTest::newRow("chat, move and chat in one read are one line")
        << QByteArrayList{"Guest: hi{3,4}Guest: yes"} << QByteArrayList{"Guest: hi{3,4}Guest: yes"}
        << QByteArray();
    // The same bytes as in "name holding a move", cut after the brace. The move now ends its read,
    // so it is split off: the result depends on where the reads end.
    QTest::newRow("name holding a move, the read ending after it")
        << QByteArrayList{"x{3,4}", ": hi"} << QByteArrayList{"x", "{3,4}", ": hi"} << QByteArray();
    QTest::newRow("leading space")
        << QByteArrayList{" {3,4}"} << QByteArrayList{" ", "{3,4}"} << QByteArray();
    // Bytes above 0x7F must pass unchanged. A \x escape takes in every hex digit after it, so each
    // one here is followed by a backslash or by a character that is no hex digit.
    QTest::newRow("cyrillic chat")
        << QByteArrayList{"\xcf\xf0\xe8\xe2\xe5\xf2, \xe4\xf0\xf3\xe3!{1,2}"}
        << QByteArrayList{"\xcf\xf0\xe8\xe2\xe5\xf2, \xe4\xf0\xf3\xe3!", "{1,2}"} << QByteArray();
    QTest::newRow("longest wait") << QByteArrayList{ones64} << QByteArrayList{} << ones64;
    QTest::newRow("too long to wait")
        << QByteArrayList{ones65} << QByteArrayList{ones65} << QByteArray();
    QTest::newRow("waited until too long")
        << QByteArrayList{ones64, "1"} << QByteArrayList{ones65} << QByteArray();
    // The digits after "hi" are over the limit and cannot be held back as the start of a move, so
    // nothing splits the read and all of it is one chat line.
    QTest::newRow("chat then too long to wait")
        << QByteArrayList{"hi" + ones65} << QByteArrayList{"hi" + ones65} << QByteArray();
    // The limit is counted from the brace, not from the start of the read: "hi" does not use up
    // part of it.
    QTest::newRow("chat then longest wait")
        << QByteArrayList{"hi" + ones64} << QByteArrayList{"hi"} << ones64;
}

void TestMessageSplitter::split() {
    QFETCH(QByteArrayList, chunks);
    QFETCH(QByteArrayList, taken);
    QFETCH(QByteArray, rest);

    // Lives across all chunks, so that the unfinished end of one read is joined to the start of
    // the next.
    QByteArray pending;
    QByteArrayList got;
    for (const QByteArray& chunk : chunks) {
        pending.append(chunk);
        // Taking after each chunk is part of what is tested. With the chunks joined first,
        // "x{3,4}" and ": hi" would be one chat line instead of three messages.
        got.append(TakeAll(pending));
    }
    QCOMPARE(got, taken);
    QCOMPARE(pending, rest);
}

// However the reads cut the stream, the same tokens come out and no byte is lost or doubled.
void TestMessageSplitter::anyChunking_data() {
    QTest::addColumn<QByteArray>("stream");
    // Chat lines are left out of the expectation, since small reads cut them into pieces and only
    // the tokens are the same for each read size.
    QTest::addColumn<QByteArrayList>("tokens");

    QTest::newRow("game with chat") << QByteArray("{new}{3,4}Guest: hi{5,6}{12,13}")
                                    << QByteArrayList{"{new}", "{3,4}", "{5,6}", "{12,13}"};
    // Chat that is followed by a token needs a second token right behind it. With "hi{3,4}Guest:
    // yes" a large read would keep the move inside the chat line while small reads split it off.
    QTest::newRow("chat with commas between moves")
        << QByteArray("{3,4}Guest: yes, ok{new}{25,1}Host: 1, 2")
        << QByteArrayList{"{3,4}", "{new}", "{25,1}"};
    QTest::newRow("cyrillic chat first") << QByteArray("\xcf\xf0\xe8\xe2\xe5\xf2}{007,10}{new}")
                                         << QByteArrayList{"{007,10}", "{new}"};
}

void TestMessageSplitter::anyChunking() {
    QFETCH(QByteArray, stream);
    QFETCH(QByteArrayList, tokens);

    // Runs from single bytes up to the whole stream in one read, so each possible cut inside a
    // token occurs.
    for (qsizetype size = 1; size <= stream.size(); ++size) {
        QByteArray pending;
        QByteArrayList got;
        for (qsizetype at = 0; at < stream.size(); at += size) {
            // mid() stops at the end of the stream, so the last read may be shorter than size.
            pending.append(stream.mid(at, size));
            got.append(TakeAll(pending));
        }
        const QByteArray where = "read size " + QByteArray::number(size);
        QVERIFY2(NonChat(got) == tokens, where.constData());
        // Joining all messages, chat included, with what still waits must give back the stream
        // byte for byte. The check on tokens above would not notice lost chat.
        QVERIFY2(got.join() + pending == stream, where.constData());
        // Each stream ends in a whole token or in plain chat, so nothing may be left waiting.
        QVERIFY2(pending.isEmpty(), where.constData());
    }
}

// Many messages waiting at once: moves and new games joined into one read, then chat lines
// each followed by a move in a read of their own, all taken whole and in order.
void TestMessageSplitter::flood() {
    constexpr int Count = 50'000;
    // Gives x from 1 to 25 and y from 0 to 6: i = 26 makes "{2,5}". A y of 0 does no harm, as
    // these texts are split but never played.
    const auto move = [](int i) {
        return '{' + QByteArray::number(i % 25 + 1) + ',' + QByteArray::number(i % 7) + '}';
    };
    QByteArray pending;
    QByteArrayList sent;
    for (int i = 0; i < Count; ++i) {
        const QByteArray token = i % 5 == 0 ? QByteArray("{new}") : move(i);
        sent << token;
        pending.append(token);
    }
    // All 50'000 messages are in one buffer here, so any cost of TakeMessage that grows with the
    // length of pending is paid 50'000 times over.
    QCOMPARE(TakeAll(pending), sent);
    QVERIFY(pending.isEmpty());

    sent.clear();
    QByteArrayList got;
    for (int i = 0; i < Count; ++i) {
        const QByteArray chat = "Guest: line " + QByteArray::number(i) + ", ok";
        sent << chat << move(i);
        // Each pair must be taken before the next is appended. In one joined read the move would
        // be followed by more chat and stay inside the chat line.
        pending.append(chat).append(move(i));
        got.append(TakeAll(pending));
    }
    QCOMPARE(got, sent);
    QVERIFY(pending.isEmpty());
}

// Starts a QCoreApplication, so no display is needed. The moc file is included below because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestMessageSplitter)
#include "tst_messagesplitter.moc"
