// The program's command line, run as a player would from a terminal, but with no display at all:
// what is answered must be answered before anything needs one.
#include <QProcess>
#include <QTest>

#include "version.h"

namespace {

struct Run {
    int status = -1;
    QString out;
    QString err;
};

Run RunProgram(const QStringList& arguments) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setStandardInputFile(QProcess::nullDevice());
    program.start(QStringLiteral(TAVLINOR_BINARY), arguments);
    if (!program.waitForFinished(30000) || program.exitStatus() != QProcess::NormalExit) {
        program.kill();
        program.waitForFinished();
        return {};
    }
    return {program.exitCode(), QString::fromLocal8Bit(program.readAllStandardOutput()),
            QString::fromLocal8Bit(program.readAllStandardError())};
}

} // namespace

class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    void answered_data();
    void answered();
    void refused_data();
    void refused();
};

void TestCommandLine::answered_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("firstLine");
    QTest::addColumn<QStringList>("mentions");

    const QString usage = QStringLiteral("Usage: tavlinor [--help | --version]");
    const QStringList help{"Five in a row",         "TCP port 1024", "no options",
                           "writes nothing unless", "-h, --help",    "-v, --version"};
    const QString version = QStringLiteral("tavlinor ") + QString::fromLatin1(TavlinorVersion);
    QTest::newRow("--help") << QStringList{"--help"} << usage << help;
    QTest::newRow("-h") << QStringList{"-h"} << usage << help;
    QTest::newRow("--version") << QStringList{"--version"} << version << QStringList{};
    QTest::newRow("-v") << QStringList{"-v"} << version << QStringList{};
}

void TestCommandLine::answered() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, firstLine);
    QFETCH(QStringList, mentions);

    const Run run = RunProgram(arguments);
    QCOMPARE(run.err, QString());
    QCOMPARE(run.status, 0);
    QVERIFY(run.out.endsWith(QLatin1Char('\n')));
    const QStringList lines = run.out.split(QLatin1Char('\n'));
    QCOMPARE(lines.constFirst(), firstLine);
    if (mentions.isEmpty())
        QCOMPARE(lines.size(), 2);
    for (const QString& mention : mentions)
        QVERIFY2(run.out.contains(mention), qPrintable(mention));
}

void TestCommandLine::refused_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("named");

    QTest::newRow("unknown option") << QStringList{"--port=2000"} << "--port=2000";
    QTest::newRow("a word") << QStringList{"game"} << "game";
    QTest::newRow("empty") << QStringList{""} << "";
    QTest::newRow("Qt's own option") << QStringList{"-platform", "offscreen"} << "-platform";
    QTest::newRow("help and more") << QStringList{"--help", "--version"} << "--version";
    QTest::newRow("version and a word") << QStringList{"-v", "x"} << "x";
}

void TestCommandLine::refused() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, named);

    const Run run = RunProgram(arguments);
    QCOMPARE(run.status, 2);
    QCOMPARE(run.out, QString());
    QCOMPARE(
        run.err,
        QStringLiteral("tavlinor: unexpected argument '%1'; try 'tavlinor --help'\n").arg(named));
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
