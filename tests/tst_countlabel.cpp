// SPDX-License-Identifier: MIT
#include <QLabel>
#include <QTest>

#include "platform/widgets/countlabel.h"

namespace {

// What may change between the texts shown before and the last one.
enum class Change { Nothing, Font, Palette, Disabled, Larger };

// Shows `text` as the window shows its count: sized to it, unless `width` asks for a larger
// label; no count leaves the size as it was.
void Show(QLabel& label, const QString& text, int width) {
    label.setText(text);
    if (!text.isEmpty())
        label.adjustSize();
    if (width > 0)
        label.resize(width, 2 * label.height());
}

void Apply(QLabel& label, Change change) {
    switch (change) {
    case Change::Nothing:
    case Change::Larger:
        break;
    case Change::Font: {
        QFont font = label.font();
        font.setPixelSize(17);
        font.setBold(true);
        label.setFont(font);
        break;
    }
    case Change::Palette: {
        QPalette palette = label.palette();
        palette.setColor(QPalette::WindowText, Qt::red);
        palette.setColor(QPalette::Window, Qt::yellow);
        label.setPalette(palette);
        break;
    }
    case Change::Disabled:
        label.setEnabled(false);
        break;
    }
}

QImage Pixels(QLabel& label) {
    return label.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

Q_DECLARE_METATYPE(Change)

class TestCountLabel : public QObject {
    Q_OBJECT

private slots:
    void drawsAsALabel_data();
    void drawsAsALabel();
};

void TestCountLabel::drawsAsALabel_data() {
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<Change>("change");
    QTest::addColumn<QString>("text");

    QTest::newRow("a first text") << QStringList{} << Change::Nothing << "7";
    QTest::newRow("a text shown before") << QStringList{"57", "58"} << Change::Nothing << "57";
    QTest::newRow("a wider text after narrow ones")
        << QStringList{"9", "99"} << Change::Nothing << "100";
    QTest::newRow("no text after a count") << QStringList{"12"} << Change::Nothing << "";
    QTest::newRow("a text shown before, in another font")
        << QStringList{"57"} << Change::Font << "57";
    QTest::newRow("a text shown before, in other colours")
        << QStringList{"57"} << Change::Palette << "57";
    QTest::newRow("a text shown before, disabled") << QStringList{"57"} << Change::Disabled << "57";
    QTest::newRow("a text shown before, in a larger label")
        << QStringList{"5"} << Change::Larger << "5";
}

void TestCountLabel::drawsAsALabel() {
    QFETCH(QStringList, before);
    QFETCH(Change, change);
    QFETCH(QString, text);

    // The counter and a label as the window has it, each drawn opaque in plain text.
    CountLabel counter;
    QLabel label;
    for (QLabel* each : {static_cast<QLabel*>(&counter), &label}) {
        QFont font = each->font();
        font.setPixelSize(11);
        each->setFont(font);
        each->setTextFormat(Qt::PlainText);
        each->setAutoFillBackground(true);
    }
    // Each text shown is drawn, as it is on the screen; the label goes the same way.
    for (const QString& shown : before) {
        Show(counter, shown, 0);
        Show(label, shown, 0);
        QVERIFY(!Pixels(counter).isNull());
    }
    const int width = change == Change::Larger ? 40 : 0;
    for (QLabel* each : {static_cast<QLabel*>(&counter), &label}) {
        Apply(*each, change);
        Show(*each, text, width);
    }
    const QImage drawn = Pixels(counter);
    QCOMPARE(drawn.size(), label.size());
    QCOMPARE(drawn, Pixels(label));
}

QTEST_MAIN(TestCountLabel)
#include "tst_countlabel.moc"
