// SPDX-License-Identifier: MIT
// The start-up baselines. By default a main window with one line of text, the size of the
// program's window, that stays until it is stopped, as a real program would. With --bare, one
// plain widget that leaves once it has painted: as little as a Qt Widgets program can be. Built
// with MINIMAL_LISTENS, the main window also listens on port 1024 as the program does: what Qt
// Network and the libraries it brings cost.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QTimer>
#include <QWidget>
#ifdef MINIMAL_LISTENS
#include <QTcpServer>
#endif

namespace {

class QuitsOnFirstPaint : public QWidget {
protected:
    void paintEvent(QPaintEvent* event) override {
        QWidget::paintEvent(event);
        // Leaves once the backing store has been flushed, so the window was really on screen.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }
};

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (app.arguments().contains(QStringLiteral("--bare"))) {
        QuitsOnFirstPaint window;
        window.resize(554, 504);
        window.show();
        return app.exec();
    }
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Tavlinor - Сетевые крестики-нолики"));
    window.setCentralWidget(
        new QLabel(QStringLiteral("Tavlinor - Сетевые крестики-нолики"), &window));
    window.resize(554, 504);
#ifdef MINIMAL_LISTENS
    QTcpServer server;
    if (!server.listen(QHostAddress::Any, 1024))
        return 1;
#endif
    window.show();
    return app.exec();
}
