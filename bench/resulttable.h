#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The one table ./bench.sh prints: a row per figure, with its baseline, the ratio between them
// and the goal the ratio (or the figure) has to stay under.
class ResultTable {
public:
    struct Row {
        QString measure;
        std::optional<double> value;
        QString unit;
        QString baseline;
        std::optional<double> baselineValue;
        // The ratio value / baselineValue must stay below this; with no baseline, the value must.
        std::optional<double> goal;
        QString note;
    };

    void add(Row row) { rows_.push_back(std::move(row)); }
    void addNote(const QString& note) { notes_.append(note); }
    QString text() const;

private:
    std::vector<Row> rows_;
    QStringList notes_;
};
