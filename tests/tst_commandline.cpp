// SPDX-License-Identifier: MIT
// The program's command line, run as a player would from a terminal, but with no display at all:
// what is answered must be answered before anything needs one.
#include <QProcess>
#include <QTest>

#include "version.h"

namespace {

// No X server answers here, so a program that gets as far as wanting one says so and ends.
const QString NoDisplay = QStringLiteral(":424242");

// The defaults double as the result of a run that never finished or never started: status -1 is
// neither the 0 nor the 2 that the tests compare with, so such a run cannot pass for an answer or
// a refusal.
struct Run {
    int status = -1;
    bool crashed = false;
    QString out;
    QString err;
};

// Starts the built program with the given arguments, waits for its end and returns both output
// channels apart, so that a test can demand silence on one while reading the other.
Run RunProgram(const QStringList& arguments) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Inherited from a desktop session, these could lead the program to a real display or choose
    // its platform. Without them only the arguments under test decide.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"})
        environment.remove(QString::fromLatin1(name));
    QProcess program;
    program.setProcessEnvironment(environment);
    // Reading from the null device gives end of file at once, so the program cannot wait for the
    // terminal of whoever runs the tests.
    program.setStandardInputFile(QProcess::nullDevice());
    program.start(QStringLiteral(TAVLINOR_BINARY), arguments);
    // False after 30 seconds, but also when the program could not be started. The second wait lets
    // the killed process end before its QProcess is destroyed.
    if (!program.waitForFinished(30000)) {
        program.kill();
        program.waitForFinished();
        return {};
    }
    // An exit code means something only after a normal exit, so the way the program ended is kept
    // beside it.
    return {program.exitCode(), program.exitStatus() != QProcess::NormalExit,
            QString::fromLocal8Bit(program.readAllStandardOutput()),
            QString::fromLocal8Bit(program.readAllStandardError())};
}

} // namespace

// Qt Test runs each test slot once for every row its _data partner adds, and QFETCH picks the
// columns by name and type.
class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    void answered_data();
    void answered();
    void refused_data();
    void refused();
    void qtOptionsTaken_data();
    void qtOptionsTaken();
};

void TestCommandLine::answered_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("firstLine");
    QTest::addColumn<QStringList>("mentions");

    const QString usage = QStringLiteral("Usage: tavlinor [--help | --version | Qt's options]");
    // Fragments looked for anywhere in the output, in no set order, so the help may be reworded
    // around them.
    const QStringList help{"Five in a row",         "TCP port 1024", "no options of its own",
                           "writes nothing unless", "-h, --help",    "-v, --version",
                           "every Qt program takes"};
    const QString version = QStringLiteral("tavlinor ") + QString::fromLatin1(TavlinorVersion);
    QTest::newRow("--help") << QStringList{"--help"} << usage << help;
    QTest::newRow("-h") << QStringList{"-h"} << usage << help;
    // An empty list of mentions also tells answered() that the output must be a single line.
    QTest::newRow("--version") << QStringList{"--version"} << version << QStringList{};
    QTest::newRow("-v") << QStringList{"-v"} << version << QStringList{};
}

void TestCommandLine::answered() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, firstLine);
    QFETCH(QStringList, mentions);

    const Run run = RunProgram(arguments);
    // Compared before the status, so that a failure shows what the program complained of.
    QCOMPARE(run.err, QString());
    QCOMPARE(run.status, 0);
    QVERIFY(run.out.endsWith(QLatin1Char('\n')));
    const QStringList lines = run.out.split(QLatin1Char('\n'));
    QCOMPARE(lines.constFirst(), firstLine);
    // Splitting "tavlinor 1\n" gives "tavlinor 1" and an empty string after the newline: two parts
    // mean exactly one line.
    if (mentions.isEmpty())
        QCOMPARE(lines.size(), 2);
    for (const QString& mention : mentions)
        QVERIFY2(run.out.contains(mention), qPrintable(mention));
}

void TestCommandLine::refused_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("named");
    // Refused only once Qt has started and left the argument: Qt may have said more before.
    QTest::addColumn<bool>("byQt");

    QTest::newRow("unknown option") << QStringList{"--port=2000"} << "--port=2000" << false;
    QTest::newRow("a word") << QStringList{"game"} << "game" << false;
    QTest::newRow("empty") << QStringList{""} << "" << false;
    // The argument named is the second one: "--help" is answered only when it stands alone.
    QTest::newRow("help and more") << QStringList{"--help", "--version"} << "--version" << false;
    QTest::newRow("version and a word") << QStringList{"-v", "x"} << "x" << false;
    // "-reverse" is passed over as Qt's, so the refusal names the word after it.
    QTest::newRow("Qt's option, then a word") << QStringList{"-reverse", "game"} << "game" << false;
    QTest::newRow("Qt's option without its value")
        << QStringList{"-platform"} << "-platform" << false;
    QTest::newRow("joined value where Qt takes none")
        << QStringList{"-platform=offscreen"} << "-platform=offscreen" << false;
    QTest::newRow("a near miss of Qt's option")
        << QStringList{"-styles", "x"} << "-styles" << false;
    // The offscreen platform needs no display, so Qt gets to start here and leaves "-display"
    // among the arguments.
    QTest::newRow("X11's option on a platform without X11")
        << QStringList{"-platform", "offscreen", "-display", ":5"} << "-display" << true;
}

void TestCommandLine::refused() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, named);
    QFETCH(bool, byQt);

    const Run run = RunProgram(arguments);
    // Checked ahead of the status, which says nothing after a crash.
    QVERIFY(!run.crashed);
    QCOMPARE(run.status, 2);
    QCOMPARE(run.out, QString());
    const QString refusal =
        QStringLiteral("tavlinor: unexpected argument '%1'; try 'tavlinor --help'\n").arg(named);
    // Qt's own messages may precede the refusal in these rows, so only the end is compared;
    // otherwise the refusal must be all there is.
    if (byQt)
        QVERIFY2(run.err.endsWith(refusal), qPrintable(run.err));
    else
        QCOMPARE(run.err, refusal);
}

// Qt's options go through to Qt: the display named last is the one Qt then fails to reach. Each
// option that takes a value gets a bare word as one, which the program would refuse were the
// option taken alone.
void TestCommandLine::qtOptionsTaken_data() {
    QTest::addColumn<QStringList>("arguments");

    // No option of its own: this row tries just the "-display" that qtOptionsTaken() appends.
    QTest::newRow("display") << QStringList{};
    const QStringList valued[] = {
        {"-platform", "xcb"},
        {"-platformpluginpath", "plugins"},
        {"-platformtheme", "gtk3"},
        {"-plugin", "tslib"},
        {"-qmljsdebugger", "port:0"},
        {"-qwindowgeometry", "300x200+10+10"},
        {"-qwindowicon", "icon.png"},
        {"-qwindowtitle", "T"},
        {"-session", "s1_k1"},
        {"-style", "Fusion"},
        {"-stylesheet", "none.qss"},
        // X11's.
        {"-name", "n"},
        {"-visual", "33"},
        {"-geometry", "300x200"},
        {"-icon", "icon.png"},
        {"-title", "T"},
    };
    for (const QStringList& option : valued)
        QTest::newRow(qPrintable(option.join(QLatin1Char(' ')))) << option;
    QTest::newRow("style joined") << QStringList{"-style=Fusion"};
    QTest::newRow("style sheet joined") << QStringList{"-stylesheet=none.qss"};
    QTest::newRow("debugger joined") << QStringList{"-qmljsdebugger=port:0"};
    QTest::newRow("options without a value")
        << QStringList{"-reverse", "-widgetcount", "-testability", "-nograb", "-dograb"};
    QTest::newRow("two dashes") << QStringList{"--reverse", "--style", "Fusion"};
    // Taken as a request for help, "--help" would print the usage and end with 0. Here it must
    // count as the title.
    QTest::newRow("a value that looks like an option") << QStringList{"-qwindowtitle", "--help"};
}

void TestCommandLine::qtOptionsTaken() {
    QFETCH(QStringList, arguments);

    // Appended last so that it decides the display whatever the row holds: "-style Fusion" is run
    // as "-style Fusion -display :424242".
    const Run run = RunProgram(arguments + QStringList{QStringLiteral("-display"), NoDisplay});
    QVERIFY2(!run.err.contains(QStringLiteral("unexpected argument")), qPrintable(run.err));
    // Qt's complaint proves that the arguments got past the program's own check and that
    // "-display" reached Qt with its value.
    QVERIFY2(run.err.contains(QStringLiteral("could not connect to display ") + NoDisplay),
             qPrintable(run.err));
    // Qt gives up on a missing display by aborting, which may show as a crash rather than as an
    // exit code, so either is accepted.
    QVERIFY(run.status != 0 || run.crashed);
    QCOMPARE(run.out, QString());
}

// Runs the tests on a QCoreApplication, so the test itself needs no display either.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
