#pragma once

#include <QString>

#include <optional>

// Medians in microseconds: a press on one board until the peer's board shows the mark and the
// peer's answering press has come back onto the first board; and a bare socket's echo.
struct RoundTripFigures {
    std::optional<double> moveRoundTrip;
    std::optional<double> echo;
    QString note;
};

// 100,000 messages received by one window, chat lines and moves taking turns.
struct FloodFigures {
    std::optional<double> totalMs;
    std::optional<double> longestGapMs;
    int loopTurns = 0;
    int chatLinesSent = 0;
    int chatLinesShown = 0;
    int boxes = 0;
    QString note;
};

// A window here linked over loopback to one in a peer process, which answers every move; the
// echo, served by the same process, runs between the same moves.
RoundTripFigures MeasureRoundTrips(int games);

// The peer process's side: prints its two ports and answers until it is stopped.
int RunPeer();

// One window and a plain socket sending to it as fast as it can.
FloodFigures MeasureFlood();
