// SPDX-License-Identifier: MIT
#pragma once

#include <QImage>
#include <QWidget>

// The board picture: shows its bitmap unscaled and reports pointer presses and movements in
// picture pixels. A disabled board gets no pointer events but looks exactly the same; only the
// pointer over it shows "not now".
class BoardImage : public QWidget {
    Q_OBJECT

public:
    explicit BoardImage(QWidget* parent = nullptr);

    // Made in the size of the control the first time it is asked for.
    QImage& picture();

signals:
    void mouseDown(Qt::MouseButton button, int x, int y);
    void mouseMove(int x, int y);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    // The pointer's shape for the turn, while the pointer is over the board.
    void ShowTurnInPointer();

    QImage picture_;
};
