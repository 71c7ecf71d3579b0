// SPDX-License-Identifier: MIT
#include <QIcon>
#include <QImage>
#include <QTest>

#include "app/windowicon.h"

// The window carries its own copy of the icon, in a format read without libpng: it has to show
// the very pixels of the icon installed for the desktop.
class TestWindowIcon : public QObject {
    Q_OBJECT

private slots:
    void sizes();
    void samePixelsAsInstalled_data();
    void samePixelsAsInstalled();
};

void TestWindowIcon::sizes() {
    QCOMPARE(WindowIcon().availableSizes(), (QList<QSize>{{16, 16}, {32, 32}, {48, 48}}));
}

void TestWindowIcon::samePixelsAsInstalled_data() {
    QTest::addColumn<int>("size");
    for (const int size : {16, 32, 48})
        QTest::addRow("%d", size) << size;
}

void TestWindowIcon::samePixelsAsInstalled() {
    QFETCH(int, size);
    const QImage installed(QStringLiteral(TAVLINOR_ICON_DIR "/tavlinor-%1.png").arg(size));
    QCOMPARE(installed.size(), QSize(size, size));
    const QImage shown = WindowIcon().pixmap(QSize(size, size)).toImage();
    QCOMPARE(shown.size(), installed.size());
    QCOMPARE(shown.convertToFormat(QImage::Format_ARGB32),
             installed.convertToFormat(QImage::Format_ARGB32));
}

QTEST_MAIN(TestWindowIcon)
#include "tst_windowicon.moc"
