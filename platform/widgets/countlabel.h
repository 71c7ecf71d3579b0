// SPDX-License-Identifier: MIT
#pragma once

#include <QHash>
#include <QLabel>
#include <QPixmap>

#include <memory>

// A label whose text comes back again and again, as a move counter's does game after game: each
// text is drawn once, by the label itself, and its pixels are kept, so that a paint copies them
// rather than laying the text out anew. Drawn opaque (its background filled), so that the copy
// is the whole of the label. Anything that changes how a text looks forgets what was kept; a
// text shown at another size is drawn again.
class CountLabel : public QLabel {
public:
    explicit CountLabel(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QPixmap Draw();

    // Enough for the counts of a long game; past it, the texts are kept anew.
    static constexpr qsizetype Kept = 256;

    QHash<QString, QPixmap> drawn_;
    std::unique_ptr<QLabel> twin_;
};
