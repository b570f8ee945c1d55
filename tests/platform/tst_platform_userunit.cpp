// Where the user's socket unit listens: the drop-in the first start writes.
#include "platform/userunit.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestUserUnit : public QObject
{
    Q_OBJECT
private slots:
    void dropIn();
};

// XDG_CONFIG_HOME points at a temporary folder, so the drop-in is written at the unit's .d path
// below that folder.
void TestUserUnit::dropIn()
{
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    const QString path = config.filePath(QStringLiteral("systemd/user/trawlix-server.socket.d/port.conf"));
    const QString unit = QStringLiteral("trawlix-server.socket");

    // Returns true when it wrote the drop-in.
    QVERIFY(platform::placeUserSocket(unit, QStringLiteral("127.0.0.1:11000")));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    file.close();
    // The package's address is reset, the user's own set.
    QVERIFY2(text.contains("\n[Socket]\nListenStream=\nListenStream=127.0.0.1:11000\n"), text.constData());
    // socketDropIn produces exactly the bytes that were written.
    QCOMPARE(text, platform::socketDropIn(QStringLiteral("127.0.0.1:11000")));

    // The same address again writes nothing and returns false, while a new port rewrites the file
    // and returns true.
    QVERIFY(!platform::placeUserSocket(unit, QStringLiteral("127.0.0.1:11000"))); // unchanged
    QVERIFY(platform::placeUserSocket(unit, QStringLiteral("127.0.0.1:11001")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().endsWith("\nListenStream=\nListenStream=127.0.0.1:11001\n"));
}

QTEST_GUILESS_MAIN(TestUserUnit)
#include "tst_platform_userunit.moc"
