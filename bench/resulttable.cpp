// SPDX-License-Identifier: MIT
#include "bench/resulttable.h"

#include <algorithm>
#include <array>

namespace {

// Turns benchmark rows into a Markdown table and counts the goals they miss. The text is built in
// two passes: every cell becomes a string first, then the cells are padded, since a column's width
// is known only once all its cells exist. A missing measurement travels as an empty optional and
// comes out as "n/a". The verdicts in the table and the count of misses share one test, so they
// cannot disagree.
QString Figure(std::optional<double> value, const QString& unit) {
    if (!value)
        return QStringLiteral("n/a");
    // Fewer decimals as the value grows: 250.4 gives "250", 12.34 gives "12.3" and 1.234 gives
    // "1.23".
    const int decimals = *value >= 100.0 ? 0 : *value >= 10.0 ? 1 : 2;
    return QStringLiteral("%1 %2").arg(*value, 0, 'f', decimals).arg(unit);
}

std::optional<double> Ratio(std::optional<double> value, std::optional<double> baseline) {
    // A zero or negative baseline has no meaningful ratio, so it is treated like a missing one and
    // nothing is divided by it.
    if (!value || !baseline || *baseline <= 0.0)
        return std::nullopt;
    return *value / *baseline;
}

QString RatioText(std::optional<double> ratio) {
    return ratio ? QStringLiteral("%1x").arg(*ratio, 0, 'f', 2) : QStringLiteral("n/a");
}

} // namespace

// Sorts its own copy, so the caller's order is kept. With an even count the median is the upper of
// the two middle samples, not their mean: 1, 2, 3, 4 gives 3.
Spread Spread::Of(std::vector<double> samples) {
    if (samples.empty())
        return {};
    std::sort(samples.begin(), samples.end());
    return {samples.front(), samples[samples.size() / 2]};
}

// Without a goal there is no verdict. The goal is an upper limit, on the median itself or, when a
// baseline is named, on the ratio of the two medians. A goal whose figure is missing yields false,
// not empty, so a failed measurement counts as a miss.
std::optional<bool> ResultTable::Passes(const Row& row) {
    if (!row.goal)
        return std::nullopt;
    const std::optional<double> judged = row.baseline.isEmpty()
                                             ? row.value.median
                                             : Ratio(row.value.median, row.baselineValue.median);
    return judged && *judged <= *row.goal;
}

int ResultTable::misses() const {
    return static_cast<int>(std::count_if(rows_.begin(), rows_.end(), [](const Row& row) {
        const std::optional<bool> passes = Passes(row);
        return passes && !*passes;
    }));
}

QString ResultTable::text() const {
    // The cells are addressed by position, so the headings, the indices below and isFigure must
    // change together. An initializer that is too short still compiles and leaves empty cells.
    constexpr int columns = 10;
    using Line = std::array<QString, columns>;
    std::vector<Line> lines;
    lines.push_back({QStringLiteral("Measure"), QStringLiteral("min"), QStringLiteral("median"),
                     QStringLiteral("Baseline"), QStringLiteral("min"), QStringLiteral("median"),
                     QStringLiteral("ratio min"), QStringLiteral("ratio median"),
                     QStringLiteral("Goal"), QString()});
    for (const Row& row : rows_) {
        Line line{row.measure, Figure(row.value.least, row.unit),
                  Figure(row.value.median, row.unit), row.baseline};
        if (!row.baseline.isEmpty()) {
            line[4] = Figure(row.baselineValue.least, row.unit);
            line[5] = Figure(row.baselineValue.median, row.unit);
            // Least against least, not the smallest ratio of any round.
            line[6] = RatioText(Ratio(row.value.least, row.baselineValue.least));
            line[7] = RatioText(Ratio(row.value.median, row.baselineValue.median));
            if (row.goal)
                line[8] = QStringLiteral("<= %1x").arg(*row.goal, 0, 'g', 3);
        } else if (row.goal) {
            line[8] = QStringLiteral("<= %1").arg(Figure(row.goal, row.unit));
        }
        if (const std::optional<bool> passes = Passes(row))
            line[9] = *passes ? QStringLiteral("PASS") : QStringLiteral("MISS");
        QString note = row.note;
        if (!row.rounds.empty()) {
            // The row is const, so a copy is sorted.
            std::vector<double> rounds = row.rounds;
            std::sort(rounds.begin(), rounds.end());
            const QString spread = QStringLiteral("%1 rounds %2 - %3 (median %4)")
                                       .arg(rounds.size())
                                       .arg(RatioText(rounds.front()), RatioText(rounds.back()),
                                            RatioText(rounds[rounds.size() / 2]));
            note = note.isEmpty() ? spread : spread + QStringLiteral("; ") + note;
        }
        // The verdict stays in front: "PASS: note".
        if (!note.isEmpty())
            line[9] = line[9].isEmpty() ? note : line[9] + QStringLiteral(": ") + note;
        lines.push_back(line);
    }

    // Markdown wants three dashes at least under each heading.
    std::array<qsizetype, columns> widths;
    widths.fill(3);
    for (const Line& line : lines)
        for (int c = 0; c < columns; ++c)
            widths[c] = std::max(widths[c], line[c].size());
    const auto isFigure = [](int c) {
        return c != 0 && c != 3 && c != 8 && c != 9;
    };
    // A Markdown table, readable as it stands in a terminal and in the README alike.
    QString out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        out += QLatin1Char('|');
        for (int c = 0; c < columns; ++c) {
            // Figures line up on the right, words on the left.
            const QString cell = isFigure(c) && i > 0 ? lines[i][c].rightJustified(widths[c])
                                                      : lines[i][c].leftJustified(widths[c]);
            out += QLatin1Char(' ') + cell + QStringLiteral(" |");
        }
        out += QLatin1Char('\n');
        if (i == 0) {
            out += QLatin1Char('|');
            for (int c = 0; c < columns; ++c)
                out += QLatin1Char(' ') +
                       QString(widths[c] - (isFigure(c) ? 1 : 0), QLatin1Char('-')) +
                       (isFigure(c) ? QStringLiteral(": |") : QStringLiteral(" |"));
            out += QLatin1Char('\n');
        }
    }
    for (const QString& note : notes_)
        out += QStringLiteral("* ") + note + QLatin1Char('\n');
    return out;
}
