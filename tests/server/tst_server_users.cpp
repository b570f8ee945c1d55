// Two Unix users on one machine, each with a server of their own: each user's searches reach
// their own server and index, and another user's processes get nothing from it. Needs root to
// make the users (as CI runs); skipped otherwise.
#include "oneshotclient.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <functional>
#include <grp.h>
#include <memory>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

const QStringList kUserNames { QStringLiteral("trawlixtesta"), QStringLiteral("trawlixtestb") };

struct Account {
    QString name;
    uid_t uid = 0;
    gid_t gid = 0;
};

std::optional<Account> account(const QString &name)
{
    const passwd *pw = ::getpwnam(qPrintable(name));
    if (!pw)
        return std::nullopt;
    return Account { name, pw->pw_uid, pw->pw_gid };
}

// The user, made when the machine does not have it yet.
std::optional<Account> ensureAccount(const QString &name)
{
    if (auto known = account(name))
        return known;
    QProcess add;
    add.start(QStringLiteral("useradd"),
        { QStringLiteral("--system"), QStringLiteral("--no-create-home"), QStringLiteral("--shell"),
            QStringLiteral("/usr/sbin/nologin"), name });
    if (!add.waitForFinished(30000) || add.exitCode() != 0) {
        qWarning("useradd %s: %s", qPrintable(name), add.readAllStandardError().constData());
        return std::nullopt;
    }
    return account(name);
}

// Runs what() in a child process with the identity of `who`; returns what the child wrote.
QByteArray asUser(const Account &who, const std::function<QByteArray()> &what)
{
    int channel[2];
    if (::pipe(channel) != 0)
        return "pipe failed";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        const gid_t groups[] = { who.gid };
        if (::setgroups(1, groups) != 0 || ::setgid(who.gid) != 0 || ::setuid(who.uid) != 0)
            ::_exit(2);
        const QByteArray out = what();
        ssize_t done = 0;
        while (done < out.size()) {
            const ssize_t n = ::write(channel[1], out.constData() + done, size_t(out.size() - done));
            if (n <= 0)
                break;
            done += n;
        }
        ::_exit(0);
    }
    ::close(channel[1]);
    QByteArray got;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(channel[0], buffer, sizeof buffer)) > 0)
        got.append(buffer, n);
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "the child failed";
    return got;
}

const QByteArray kSearch = "GET /wp-bin/search?t=w&s=lighthouse HTTP/1.0\r\n\r\n";

// Connects, sends a search and counts the answer's bytes, `times` times in a row: "connected
// answered" as text, answered counting the connections that got any byte back.
QByteArray tryServer(quint16 port, int times, const QByteArray &request)
{
    int connected = 0;
    int answered = 0;
    for (int i = 0; i < times; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0) {
            ++connected;
            ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL);
            char byte;
            if (::recv(fd, &byte, 1, 0) > 0)
                ++answered;
        }
        ::close(fd);
    }
    return QByteArray::number(connected) + ' ' + QByteArray::number(answered);
}

// `times` searches for word: how many of the answers named mine and none named theirs.
QByteArray searchOwn(quint16 port, int times, const QByteArray &mine, const QByteArray &theirs)
{
    int own = 0;
    for (int i = 0; i < times; ++i) {
        QByteArray page;
        askOnce(port, kSearch, &page);
        if (page.startsWith("HTTP/1.0 200") && page.contains(mine) && !page.contains(theirs))
            ++own;
    }
    return QByteArray::number(own);
}

// Runs the jobs on threads of their own while this thread keeps reading the servers' output (a
// server blocks once its log fills the pipe). False when they took longer than 4 minutes.
bool runTogether(const std::vector<std::function<void()>> &jobs)
{
    std::atomic<int> running { int(jobs.size()) };
    std::vector<std::thread> threads;
    for (const auto &job : jobs)
        threads.emplace_back([&running, job]() {
            job();
            --running;
        });
    const bool ended = QTest::qWaitFor([&]() { return running.load() == 0; }, 240000);
    for (auto &t : threads)
        t.join();
    return ended;
}

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

} // namespace

class TestServerUsers : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void eachUserReachesOwnServer();
    void othersGetNothing_data();
    void othersGetNothing();
    void ownerAnsweredUnderFlood();

private:
    struct Owner {
        Account who;
        quint16 port = 0;
        QByteArray marker; // a title only this user's index holds
        std::unique_ptr<QProcess> server;
        QByteArray log;
        // Everything the server wrote so far.
        const QByteArray &output()
        {
            log += server->readAllStandardOutput();
            return log;
        }
    };
    std::unique_ptr<QTemporaryDir> m_dir;
    Owner m_users[2];
    QProcessEnvironment m_env;
};

void TestServerUsers::initTestCase()
{
    if (::geteuid() != 0)
        QSKIP("makes Unix users and runs a server as each: needs root (CI runs as root)");
    // Below /tmp, reachable by the test users: the build folder may not be.
    m_dir = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/trawlix-users-XXXXXX"));
    QVERIFY(m_dir->isValid());
    QVERIFY(::chmod(QFile::encodeName(m_dir->path()).constData(), 0755) == 0);
    const QString program = m_dir->filePath(QStringLiteral("trawlix-server"));
    QVERIFY(QFile::copy(QStringLiteral(TRAWLIX_BINARY_DIR "/server/trawlix-server"), program));
    QVERIFY(::chmod(QFile::encodeName(program).constData(), 0755) == 0);
    // A sanitizer build reads its suppressions as the test user: they come along too.
    m_env = QProcessEnvironment::systemEnvironment();
    const QRegularExpression suppressions(QStringLiteral("suppressions=([^:]+)"));
    const QString lsan = m_env.value(QStringLiteral("LSAN_OPTIONS"));
    if (const QRegularExpressionMatch m = suppressions.match(lsan); m.hasMatch()) {
        const QString copy = m_dir->filePath(QStringLiteral("lsan.supp"));
        QVERIFY(QFile::copy(m.captured(1), copy));
        QVERIFY(::chmod(QFile::encodeName(copy).constData(), 0644) == 0);
        m_env.insert(QStringLiteral("LSAN_OPTIONS"), QString(lsan).replace(m.captured(1), copy));
    }

    // Files made by the server under the usual umask still come out private.
    const mode_t before = ::umask(022);
    for (int i = 0; i < 2; ++i) {
        Owner &u = m_users[i];
        const std::optional<Account> who = ensureAccount(kUserNames.at(i));
        QVERIFY(who);
        u.who = *who;
        u.marker = "Lighthouse of user " + u.who.name.toUtf8();
        const QString home = m_dir->filePath(u.who.name);
        QVERIFY(QDir().mkpath(home));
        QFile csv(home + QStringLiteral("/docs.csv"));
        QVERIFY(csv.open(QIODevice::WriteOnly));
        csv.write("type,title,url,description\nw," + u.marker + ",https://" + u.who.name.toUtf8()
            + ".example.org/,The lighthouse list of one user.\n");
        csv.close();
        QVERIFY(::chown(QFile::encodeName(home).constData(), u.who.uid, u.who.gid) == 0);
        QVERIFY(::chown(QFile::encodeName(csv.fileName()).constData(), u.who.uid, u.who.gid) == 0);

        const QString db = home + QStringLiteral("/index.sqlite");
        QProcess index;
        index.setProcessEnvironment(m_env);
        index.setProcessChannelMode(QProcess::MergedChannels);
        index.start(QStringLiteral("runuser"),
            { QStringLiteral("-u"), u.who.name, QStringLiteral("--"), program, QStringLiteral("index"),
                QStringLiteral("--db"), db, csv.fileName() });
        QVERIFY(index.waitForFinished(60000));
        QVERIFY2(index.exitCode() == 0, index.readAll().constData());
        QCOMPARE(QFileInfo(db).permissions()
                & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
            QFileDevice::Permissions());

        u.port = freePort();
        u.server = std::make_unique<QProcess>();
        u.server->setProcessEnvironment(m_env);
        u.server->setProcessChannelMode(QProcess::MergedChannels);
        u.server->start(QStringLiteral("runuser"),
            { QStringLiteral("-u"), u.who.name, QStringLiteral("--"), program, QStringLiteral("serve"),
                QStringLiteral("--db"), db, QStringLiteral("--port"), QString::number(u.port),
                QStringLiteral("--threads"), QStringLiteral("2") });
        QVERIFY(u.server->waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(
            u.output().contains("serving") || u.server->state() == QProcess::NotRunning, 30000);
        QVERIFY2(u.server->state() == QProcess::Running, u.log.constData());
    }
    ::umask(before);
}

void TestServerUsers::cleanupTestCase()
{
    for (Owner &u : m_users) {
        if (u.server && u.server->state() == QProcess::Running) {
            u.server->terminate();
            if (!u.server->waitForFinished(10000))
                u.server->kill();
        }
    }
}

void TestServerUsers::eachUserReachesOwnServer()
{
    // Both users search their own servers at the same time.
    QByteArray found[2];
    std::vector<std::function<void()>> jobs;
    for (int i = 0; i < 2; ++i) {
        jobs.push_back([this, i, &found]() {
            const Owner &me = m_users[i];
            const Owner &other = m_users[1 - i];
            found[i] = asUser(me.who, [&]() { return searchOwn(me.port, 40, me.marker, other.marker); });
        });
    }
    QVERIFY(runTogether(jobs));
    QCOMPARE(found[0], QByteArray("40"));
    QCOMPARE(found[1], QByteArray("40"));
}

void TestServerUsers::othersGetNothing_data()
{
    QTest::addColumn<int>("server"); // whose
    QTest::addColumn<QString>("client"); // who asks
    QTest::newRow("b asks a's server") << 0 << kUserNames.at(1);
    QTest::newRow("a asks b's server") << 1 << kUserNames.at(0);
    QTest::newRow("nobody asks a's server") << 0 << QStringLiteral("nobody");
    QTest::newRow("root asks b's server") << 1 << QStringLiteral("root");
}

void TestServerUsers::othersGetNothing()
{
    QFETCH(int, server);
    QFETCH(QString, client);
    const std::optional<Account> who = account(client);
    if (!who)
        QSKIP(qPrintable(client + QStringLiteral(" is not a user of this machine")));
    Owner &owner = m_users[server];
    // Connected, and closed without a byte of an answer.
    QCOMPARE(asUser(*who, [&]() { return tryServer(owner.port, 3, kSearch); }), QByteArray("3 0"));
    // The refusal is logged with the stranger's uid.
    const QByteArray logged = "belongs to user " + QByteArray::number(who->uid);
    QTRY_VERIFY(owner.output().contains(logged));
}

void TestServerUsers::ownerAnsweredUnderFlood()
{
    Owner &owner = m_users[0];
    const Owner &stranger = m_users[1];
    QByteArray flood;
    QByteArray found;
    QVERIFY(runTogether({
        [&]() { flood = asUser(stranger.who, [&]() { return tryServer(owner.port, 2000, kSearch); }); },
        [&]() {
            found = asUser(
                owner.who, [&]() { return searchOwn(owner.port, 100, owner.marker, stranger.marker); });
        },
    }));
    QCOMPARE(flood, QByteArray("2000 0"));
    QCOMPARE(found, QByteArray("100"));
    QCOMPARE(owner.server->state(), QProcess::Running);
}

QTEST_GUILESS_MAIN(TestServerUsers)
#include "tst_server_users.moc"
