#pragma once

#include <QString>
#include <QStringList>

#include <initializer_list>
#include <optional>
#include <vector>

// The one table ./bench.sh prints: a row per figure, with its baseline, the ratio between them
// and the goal the ratio (or the figure) must not exceed.
class ResultTable {
public:
    struct Row {
        QString measure;
        std::optional<double> value;
        QString unit;
        QString baseline;
        std::optional<double> baselineValue;
        // The most the ratio value / baselineValue may be; with no baseline, the most the value
        // may.
        std::optional<double> goal;
        QString note;
    };

    // One baseline a figure is held against, and the most their ratio may be.
    struct Against {
        QString baseline;
        std::optional<double> value;
        std::optional<double> goal = std::nullopt;
    };

    void add(Row row) { rows_.push_back(std::move(row)); }
    // A figure with no baseline, and the most it may be.
    void figure(const QString& measure, std::optional<double> value, const QString& unit,
                std::optional<double> goal = std::nullopt, const QString& note = {}) {
        add({measure, value, unit, {}, std::nullopt, goal, note});
    }
    // A row for each baseline, the measure named on the first only.
    void compare(const QString& measure, std::optional<double> value, const QString& unit,
                 std::initializer_list<Against> baselines, const QString& note = {});
    void addNote(const QString& note) { notes_.append(note); }
    QString text() const;

private:
    std::vector<Row> rows_;
    QStringList notes_;
};
