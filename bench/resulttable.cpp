#include "bench/resulttable.h"

#include <algorithm>
#include <array>

namespace {

QString Figure(std::optional<double> value, const QString& unit) {
    if (!value)
        return QStringLiteral("n/a");
    const int decimals = *value >= 100.0 ? 0 : *value >= 10.0 ? 1 : 2;
    return QStringLiteral("%1 %2").arg(*value, 0, 'f', decimals).arg(unit);
}

} // namespace

void ResultTable::compare(const QString& measure, std::optional<double> value, const QString& unit,
                          std::initializer_list<Against> baselines, const QString& note) {
    bool first = true;
    for (const Against& against : baselines) {
        add({first ? measure : QStringLiteral("  same"), value, unit, against.baseline,
             against.value, against.goal, first ? note : QString()});
        first = false;
    }
}

QString ResultTable::text() const {
    constexpr int columns = 7;
    using Line = std::array<QString, columns>;
    std::vector<Line> lines;
    lines.push_back({QStringLiteral("Measure"), QStringLiteral("Tavlinor"),
                     QStringLiteral("Baseline"), QString(), QStringLiteral("Ratio"),
                     QStringLiteral("Goal"), QString()});
    for (const Row& row : rows_) {
        Line line{row.measure, Figure(row.value, row.unit), row.baseline,
                  row.baselineValue ? Figure(row.baselineValue, row.unit) : QString()};
        std::optional<double> judged;
        if (!row.baseline.isEmpty()) {
            if (row.value && row.baselineValue && *row.baselineValue > 0.0) {
                judged = *row.value / *row.baselineValue;
                line[4] = QStringLiteral("%1x").arg(*judged, 0, 'f', 2);
            } else {
                line[4] = QStringLiteral("n/a");
            }
            if (row.goal)
                line[5] = QStringLiteral("<= %1x").arg(*row.goal, 0, 'g', 3);
        } else {
            judged = row.value;
            if (row.goal)
                line[5] = QStringLiteral("<= %1").arg(Figure(row.goal, row.unit));
        }
        if (row.goal)
            line[6] = !judged                ? QStringLiteral("MISS (not measured)")
                      : *judged <= *row.goal ? QStringLiteral("PASS")
                                             : QStringLiteral("MISS");
        if (!row.note.isEmpty())
            line[6] = line[6].isEmpty() ? row.note : line[6] + QStringLiteral("  ") + row.note;
        lines.push_back(line);
    }

    // Markdown wants three dashes at least under each heading.
    std::array<qsizetype, columns> widths;
    widths.fill(3);
    for (const Line& line : lines)
        for (int c = 0; c < columns; ++c)
            widths[c] = std::max(widths[c], line[c].size());
    // A Markdown table, readable as it stands in a terminal and in the README alike.
    QString out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        out += QLatin1Char('|');
        for (int c = 0; c < columns; ++c) {
            // Figures line up on the right, words on the left.
            const bool figure = c == 1 || c == 3 || c == 4;
            const QString cell = figure && i > 0 ? lines[i][c].rightJustified(widths[c])
                                                 : lines[i][c].leftJustified(widths[c]);
            out += QLatin1Char(' ') + cell + QStringLiteral(" |");
        }
        out += QLatin1Char('\n');
        if (i == 0) {
            out += QLatin1Char('|');
            for (int c = 0; c < columns; ++c) {
                const bool figure = c == 1 || c == 3 || c == 4;
                out += QLatin1Char(' ') + QString(widths[c] - (figure ? 1 : 0), QLatin1Char('-')) +
                       (figure ? QStringLiteral(": |") : QStringLiteral(" |"));
            }
            out += QLatin1Char('\n');
        }
    }
    for (const QString& note : notes_)
        out += QStringLiteral("* ") + note + QLatin1Char('\n');
    return out;
}
