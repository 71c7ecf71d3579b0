// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The least and the middle of a set of samples; nothing when there were none.
struct Spread {
    std::optional<double> least;
    std::optional<double> median;

    static Spread Of(std::vector<double> samples);
};

// The one table ./bench.sh prints: a row per measure, its least and median samples, those of
// the baseline measured beside it, the ratios of both, and the goal the median ratio (or, with
// no baseline, the median) must not exceed. A row with a goal that could not be measured is a
// miss, and says why.
class ResultTable {
public:
    struct Row {
        QString measure;
        Spread value;
        QString unit;
        QString baseline;
        Spread baselineValue;
        std::optional<double> goal;
        QString note;
        // The ratio of the medians in each round of the row, when it was measured in rounds.
        std::vector<double> rounds = {};
    };

    void add(Row row) { rows_.push_back(std::move(row)); }
    void addNote(const QString& note) { notes_.append(note); }
    QString text() const;
    // How many rows with a goal missed it.
    int misses() const;

private:
    static std::optional<bool> Passes(const Row& row);

    std::vector<Row> rows_;
    QStringList notes_;
};
