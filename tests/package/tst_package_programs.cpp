// Every program of the suite answers --help and --version, without a display and without
// starting anything.
#include <QProcess>
#include <QTest>

class TestPackagePrograms : public QObject
{
    Q_OBJECT

private slots:
    void answers_data();
    void answers();
};

void TestPackagePrograms::answers_data()
{
    QTest::addColumn<QString>("program"); // below the build folder
    QTest::addColumn<QString>("option");
    QTest::addColumn<QByteArray>("says");

    // The version every program must print, given to this build as TRAWLIX_TEST_VERSION; each
    // --version row then expects the program's name, one space, and this version, e.g.
    // "trawlix-server " followed by it.
    const QByteArray version = TRAWLIX_TEST_VERSION;
    const struct {
        const char *path;
        const char *name;
        const char *usage;
    } programs[] = {
        { "app/trawlix", "trawlix", "Usage: trawlix" },
        { "server/trawlix-server", "trawlix-server", "Commands: serve (the default), index, refresh" },
        { "downloader/trawlix-downloader", "trawlix-downloader", "Usage: trawlix-downloader start,N" },
        { "results/trawlix-pagecheck", "trawlix-pagecheck", "--type <LETTER>" },
    };
    for (const auto &p : programs) {
        // The usage text is a fragment that --help output must contain somewhere, not the whole
        // output, so the rest of the help can change freely.
        QTest::addRow("%s --help", p.name) << p.path << "--help" << QByteArray(p.usage);
        QTest::addRow("%s --version", p.name) << p.path << "--version" << QByteArray(p.name) + ' ' + version;
    }
}

void TestPackagePrograms::answers()
{
    QFETCH(QString, program);
    QFETCH(QString, option);
    QFETCH(QByteArray, says);

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // No display of any kind: the answer must not need one.
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    p.setProcessEnvironment(env);
    // TRAWLIX_BINARY_DIR is prepended here, which is why each row's path is relative to the build
    // folder, e.g. "server/trawlix-server".
    p.start(QStringLiteral(TRAWLIX_BINARY_DIR "/") + program, { option });
    // False both on timeout and on a program that never started, so a hang or a missing binary
    // fails the row instead of blocking it.
    QVERIFY(p.waitForFinished(30000));
    const QByteArray out = p.readAllStandardOutput();
    const QByteArray err = p.readAllStandardError();
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QVERIFY2(p.exitCode() == 0, err.constData());
    QVERIFY2(out.contains(says), out.constData());
    // Checked last so that a failing exit code or missing text is reported first; even a harmless
    // warning on the error channel fails the row.
    QVERIFY2(err.isEmpty(), err.constData());
}

QTEST_GUILESS_MAIN(TestPackagePrograms)
#include "tst_package_programs.moc"
