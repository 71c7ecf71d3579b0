#pragma once

#include <QString>

#include <optional>

// Medians over several runs of each program started afresh on the X server in DISPLAY.
struct StartupFigures {
    // Milliseconds from the start of the process until its window is mapped and, for the
    // program, port 1024 is listened on.
    std::optional<double> programMs;
    // A main window with one label, mapped: what any real program pays.
    std::optional<double> mainWindowMs;
    // Peak resident set size in MiB.
    std::optional<double> programMiB;
    std::optional<double> mainWindowMiB;
    // A bare widget that leaves at its first paint: the least Qt Widgets can do.
    std::optional<double> bareMs;
    std::optional<double> bareMiB;
    QString note;
};

// Each program is started through `launcher` (see launch.cpp), which reports its peak memory;
// `baseline` is minimal.cpp.
StartupFigures MeasureStartup(const QString& launcher, const QString& program,
                              const QString& baseline, int runs);
