// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <vector>

// Every counted run of each program started afresh on the X server in DISPLAY, the programs
// taking turns.
struct StartupFigures {
    // Milliseconds from the start of the process until its window is mapped and, for the
    // program, port 1024 is listened on.
    std::vector<double> programMs;
    // A main window with one label, mapped: what any real program pays.
    std::vector<double> mainWindowMs;
    // Peak resident set size in MiB.
    std::vector<double> programMiB;
    std::vector<double> mainWindowMiB;
    // A bare widget that leaves at its first paint: the least Qt Widgets can do.
    std::vector<double> bareMs;
    std::vector<double> bareMiB;
    // The main window listening on port 1024 through Qt Network, as the program does.
    std::vector<double> listeningMs;
    std::vector<double> listeningMiB;
    QString note;
};

// Each program is started through `launcher` (see launch.cpp), which reports its peak memory;
// `baseline` is minimal.cpp, `listening` the same built to listen.
StartupFigures MeasureStartup(const QString& launcher, const QString& program,
                              const QString& baseline, const QString& listening, int runs);
