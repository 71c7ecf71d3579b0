// The floor a received move is judged by: the least that showing one can cost on this X server,
// in a program that does nothing else. One 14 x 14 cell drawn into a 350 x 350 picture and
// repainted at once, one line appended to a list of the kind the move list is and painted in the
// next loop turn, and the X server caught up with. Prints medians in microseconds on one line:
// the cell alone, the line alone, both.
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/xsync.h"
#include "platform/linelist.h"
#include "platform/painttransport.h"

namespace {

constexpr int Cell = 14;
constexpr int Cells = 25;

class Picture : public QWidget {
public:
    explicit Picture(QWidget* parent)
        : QWidget(parent)
        , image_(Cell * Cells, Cell * Cells, QImage::Format_RGB32) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        image_.fill(Qt::white);
        for (const QColor colour : {QColor(0xFF, 0xFF, 0xE7), QColor(0x42, 0x18, 0xA5)}) {
            QImage tile(Cell, Cell, QImage::Format_RGB32);
            tile.fill(colour);
            tiles_.push_back(tile);
        }
    }

    // Draws cell `index` (0 to 624) with one of two tiles and shows it before returning.
    void paintCell(int index, int tile) {
        const QRect cell((index % Cells) * Cell, (index / Cells) * Cell, Cell, Cell);
        for (int row = 0; row < Cell; ++row)
            std::memcpy(image_.scanLine(cell.y() + row) + cell.x() * sizeof(QRgb),
                        tiles_[tile].constScanLine(row), Cell * sizeof(QRgb));
        repaint(cell);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        painter.drawImage(event->rect(), image_, event->rect());
    }

private:
    QImage image_;
    std::vector<QImage> tiles_;
};

double Median(std::vector<double> samples) {
    std::nth_element(samples.begin(), samples.begin() + samples.size() / 2, samples.end());
    return samples[samples.size() / 2];
}

} // namespace

int main(int argc, char* argv[]) {
    // The cheapest way to the screen, as the program takes it.
    PreferPlainPaintTransport();
    QApplication app(argc, argv);
    QWidget window;
    window.resize(554, 504);
    QFont font = window.font();
    font.setPixelSize(11);
    window.setFont(font);
    Picture picture(&window);
    picture.setGeometry(201, 5, Cell * Cells, Cell * Cells);
    // As the move list is: no wrapping, both scroll bars, the button face behind the text.
    LineList list(&window);
    list.setGeometry(5, 190, 111, 109);
    QPalette face = list.palette();
    face.setColor(QPalette::Base, face.color(QPalette::Button));
    list.setPalette(face);
    window.show();
    QElapsedTimer waited;
    waited.start();
    while (!(window.windowHandle() && window.windowHandle()->isExposed()) &&
           waited.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::processEvents();
    SyncWithX();

    std::vector<double> cellAlone, lineAlone, both;
    QElapsedTimer clock;
    const auto line = [&list](int i) {
        list.appendLine(QStringLiteral("{%1,%2}").arg(i % 25 + 1).arg(i / 25 + 1));
    };
    // As many lines as a full game, three times over after one to warm up; every kind of sample
    // takes its turn at each step, so all see the list equally long.
    for (int round = 0; round <= 3; ++round) {
        list.clearLines();
        list.appendLine(QStringLiteral("{new}"));
        QCoreApplication::processEvents();
        SyncWithX();
        for (int i = 0; i < Cells * Cells; i += 2) {
            clock.start();
            picture.paintCell(i, round % 2);
            SyncWithX();
            const double cell = clock.nsecsElapsed() / 1000.0;

            clock.start();
            line(i);
            QCoreApplication::processEvents();
            SyncWithX();
            const double alone = clock.nsecsElapsed() / 1000.0;

            clock.start();
            picture.paintCell((i + 1) % (Cells * Cells), round % 2);
            line(i + 1);
            QCoreApplication::processEvents();
            SyncWithX();
            const double together = clock.nsecsElapsed() / 1000.0;
            if (round > 0) {
                cellAlone.push_back(cell);
                lineAlone.push_back(alone);
                both.push_back(together);
            }
        }
    }
    std::printf("%.2f %.2f %.2f\n", Median(cellAlone), Median(lineAlone), Median(both));
    return 0;
}
