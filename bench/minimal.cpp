// The start-up baseline: one plain widget the size of the main window, gone once it has painted.
// With --label the widget is a label with a line of text, to show what the fonts alone cost.
#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace {

template <typename Widget> class QuitsOnFirstPaint : public Widget {
protected:
    void paintEvent(QPaintEvent* event) override {
        Widget::paintEvent(event);
        // Leaves once the backing store has been flushed, so the window was really on screen.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }
};

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    std::unique_ptr<QWidget> window;
    if (app.arguments().contains(QStringLiteral("--label"))) {
        auto label = std::make_unique<QuitsOnFirstPaint<QLabel>>();
        label->setText(QStringLiteral("Tavlinor - Сетевые крестики-нолики"));
        window = std::move(label);
    } else {
        window = std::make_unique<QuitsOnFirstPaint<QWidget>>();
    }
    window->resize(554, 504);
    window->show();
    return app.exec();
}
