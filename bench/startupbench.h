#pragma once

#include <QString>

#include <optional>

// Medians over several runs of each program started afresh on the X server in DISPLAY.
struct StartupFigures {
    // Milliseconds from the start of the process until its window is mapped and, for the
    // program, port 1024 is listened on.
    std::optional<double> programMs;
    std::optional<double> minimalMs;
    // Peak resident set size in MiB.
    std::optional<double> programMiB;
    std::optional<double> minimalMiB;
    // The minimal program showing one line of text: what loading fonts adds to it.
    std::optional<double> labelMs;
    std::optional<double> labelMiB;
    QString note;
};

// Each program is started through `launcher` (see launch.cpp), which reports its peak memory.
StartupFigures MeasureStartup(const QString& launcher, const QString& program,
                              const QString& minimal, int runs);
