// SPDX-License-Identifier: MIT
#pragma once

#include <QImage>
#include <QPoint>
#include <QRegion>
#include <QWidget>

#include <functional>

// The board picture: shows its bitmap unscaled and reports pointer presses and movements in
// picture pixels. A disabled board gets no pointer events but looks exactly the same; only the
// pointer over it shows "not now".
//
// For the keyboard the picture is a grid of square cells with a cursor cell: the arrows, Home,
// End, Page Up and Page Down move it, Space and Enter choose it. The cursor is framed on the
// screen while the board has the focus, never in the picture. A screen reader sees the grid as a
// table whose cells carry the names the window gives them.
class BoardImage : public QWidget {
    Q_OBJECT

public:
    explicit BoardImage(QWidget* parent = nullptr);

    // Made in the size of the control the first time it is asked for.
    QImage& picture();

    // `cells` columns and as many rows of `cellPixels` square; the cursor goes to the centre.
    void setGrid(int cells, int cellPixels);
    int gridCells() const { return cells_; }
    // Column and row of the cursor cell, from 1.
    QPoint cursorCell() const { return cursor_; }
    // The cell's pixels in the picture; column and row from 1.
    QRect cellRect(QPoint cell) const;
    // What a screen reader is told of a cell, column and row from 1: asked of `names` when the
    // reader asks, so that no name is made while none listens.
    void setCellNames(std::function<QString(QPoint cell)> names);
    QString cellName(QPoint cell) const;
    // Tells a listening screen reader that the names of the cells under `pixels` of the picture
    // have changed.
    void cellsChanged(const QRegion& pixels);

signals:
    void mouseDown(Qt::MouseButton button, int x, int y);
    void mouseMove(int x, int y);
    // Column and row, from 1.
    void cursorMoved(int x, int y);
    void cellChosen(int x, int y);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    // The pointer's shape for the turn, while the pointer is over the board.
    void ShowTurnInPointer();
    int indexOf(QPoint cell) const;
    // Tells a screen reader that the cursor cell has the focus.
    void tellCursorFocused();

    QImage picture_;
    int cells_ = 0;
    int cellPixels_ = 0;
    QPoint cursor_;
    std::function<QString(QPoint)> cellNames_;
};
