// The live sources' refresh: finding, reading what changed, following the settings, the report.
#include "server/livesources.h"
#include "server/searchindex.h"
#include "settings/sourcesettings.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace server;

namespace {

// Each file of a folder is a source: one web document per "title url" line; "FAIL reason" fails.
class LineSource final : public LiveSource
{
public:
    // The counter is owned by the test, not by the source; it must outlive every LineSource made
    // from it, and each read() call adds one to it so tests can count how often LiveSources
    // actually read a file.
    LineSource(const QString &path, std::atomic<int> *reads)
        : m_path(path)
        , m_reads(reads)
    { }
    // The id is "lines:" plus the bare file name, so sources/a.txt becomes "lines:a.txt"; the
    // tests look up report entries and disable sources by this string.
    QString id() const override { return QStringLiteral("lines:") + QFileInfo(m_path).fileName(); }
    QString label() const override { return QStringLiteral("Lines, ") + QFileInfo(m_path).fileName(); }
    QString kind() const override { return QStringLiteral("lines"); }
    // The fingerprint is the whole file content, so any changed byte gives a new fingerprint, and
    // an unreadable file gives an empty one; unchangedSourcesAreNotReadAgain expects an unchanged
    // fingerprint to spare a second read().
    QByteArray fingerprint() const override
    {
        QFile f(m_path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Only the source's own file is watched; changedFileIsReadWithinSeconds expects a write to it
    // to bring a refresh without refreshNow being called.
    QStringList watchPaths() const override { return { m_path }; }
    SourceRead read() override
    {
        // Counted before the open, so a read that fails to open the file still counts as a read.
        ++*m_reads;
        SourceRead r;
        QFile f(m_path);
        if (!f.open(QIODevice::ReadOnly)) {
            r.failure = f.errorString();
            return r;
        }
        // A trailing newline leaves an empty last piece; it splits into one part and is skipped
        // below.
        for (const QByteArray &line : f.readAll().split('\n')) {
            // The reason is the rest of the line after "FAIL ", e.g. "FAIL the file is not in a
            // known form" gives "the file is not in a known form"; any documents gathered from
            // earlier lines stay in r.
            if (line.startsWith("FAIL ")) {
                r.failure = QString::fromUtf8(line.mid(5));
                return r;
            }
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() != 2)
                continue;
            Document d;
            d.type = "w";
            d.title = QString::fromUtf8(parts.at(0));
            d.url = QString::fromUtf8(parts.at(1));
            r.docs += d;
        }
        // One count named "lines" holding the number of documents, e.g. 2 for two good lines; the
        // report summary "Lines, a.txt: 2 lines" is built from it.
        r.counts += SourceCount { QStringLiteral("lines"), r.docs.size() };
        return r;
    }

private:
    QString m_path;
    std::atomic<int> *m_reads;
};

// Makes one LineSource for each *.txt file directly in the folder, in name order, ignoring the
// settings passed in; every source shares the same read counter.
class LineFinder final : public SourceFinder
{
public:
    LineFinder(const QString &dir, std::atomic<int> *reads)
        : m_dir(dir)
        , m_reads(reads)
    { }
    LiveSourceList find(const SourceSettings &) override
    {
        LiveSourceList out;
        for (const QFileInfo &f :
            QDir(m_dir).entryInfoList({ QStringLiteral("*.txt") }, QDir::Files, QDir::Name))
            out.push_back(std::make_shared<LineSource>(f.filePath(), m_reads));
        return out;
    }

private:
    QString m_dir;
    std::atomic<int> *m_reads;
};

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // True only if the file opened and every byte was written; Truncate makes a rewrite replace
    // the old content rather than overlay it.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

} // namespace

class TestLiveSources : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void readsIndexesAndReports();
    void unchangedSourcesAreNotReadAgain();
    void changedFileIsReadWithinSeconds();
    void failingReadKeepsWhatTheIndexHad();
    void switchedOffSourceLeavesAtOnce();
    void vanishedSourceLeaves();
    void settingsKeepKeysTheyDoNotKnow();

private:
    QStringList titles(const QString &words);
    bool refresh(bool force = false);
    SourceStatus status(const QString &id);

    // init and cleanup make a fresh temporary folder, index and LiveSources for every test, so no
    // state is carried between tests.
    std::unique_ptr<QTemporaryDir> m_tmp;
    QString m_sources;
    QString m_db;
    QString m_settings;
    // Shared by pointer with every LineSource the finder makes; init sets it back to zero.
    std::atomic<int> m_reads { 0 };
    std::unique_ptr<LiveSources> m_live;
};

void TestLiveSources::init()
{
    m_tmp = std::make_unique<QTemporaryDir>();
    QVERIFY(m_tmp->isValid());
    m_sources = m_tmp->filePath(QStringLiteral("sources"));
    QVERIFY(QDir().mkpath(m_sources));
    m_db = m_tmp->filePath(QStringLiteral("index/index.sqlite"));
    QVERIFY(QDir().mkpath(QFileInfo(m_db).absolutePath()));
    m_settings = m_tmp->filePath(QStringLiteral("config/trawlix/sources.json"));
    m_reads = 0;
    LiveSourcesOptions o;
    o.dbPath = m_db;
    o.settingsPath = m_settings;
    // A one-hour poll keeps timed polling out of every test, so each refresh comes from
    // refreshNow, start or the watched files.
    o.pollSeconds = 3600;
    o.settleMs = 50;
    m_live = std::make_unique<LiveSources>(o);
    m_live->addFinder(std::make_unique<LineFinder>(m_sources, &m_reads));
}

void TestLiveSources::cleanup()
{
    // LiveSources is destroyed before the temporary folder, so it is gone before the index and
    // settings files under it are deleted.
    m_live.reset();
    m_tmp.reset();
}

QStringList TestLiveSources::titles(const QString &words)
{
    // The index is opened read-only on every call, so each call sees what the server last wrote;
    // if it cannot open, the one-element "error: ..." list makes a comparison fail with the reason
    // shown.
    QString error;
    auto index = SearchIndex::open(m_db, SearchIndex::Mode::ReadOnly, &error);
    if (!index)
        return { QStringLiteral("error: ") + error };
    SearchQuery q;
    q.type = "w";
    q.words = words;
    QStringList out;
    for (const ResultRecord &r : index->search(q, 50).results)
        out += r.title;
    return out;
}

bool TestLiveSources::refresh(bool force)
{
    // The spy exists before refreshNow, so a refreshed signal sent during the call is still
    // caught; the result is false if none comes within ten seconds.
    QSignalSpy done(m_live.get(), &LiveSources::refreshed);
    m_live->refreshNow(force);
    return done.wait(10000);
}

SourceStatus TestLiveSources::status(const QString &id)
{
    // The report is the file kept beside the index; an id that is not in it gives a default status
    // with an empty id, which vanishedSourceLeaves checks for.
    for (const SourceStatus &s : readSourcesReport(sourcesReportPathFor(m_db)).sources) {
        if (s.id == id)
            return s;
    }
    return {};
}

void TestLiveSources::readsIndexesAndReports()
{
    QVERIFY(writeFile(m_sources + QStringLiteral("/a.txt"), "alpha http://a.test/\nbeta http://b.test/\n"));
    QSignalSpy settings(m_live.get(), &LiveSources::settingsChanged);
    QSignalSpy done(m_live.get(), &LiveSources::refreshed);
    m_live->start();
    // Counted right after start returns, before any waiting, so start must send settingsChanged
    // once by itself.
    QCOMPARE(settings.size(), 1);
    QVERIFY(done.wait(10000));
    QCOMPARE(titles(QStringLiteral("alpha")), QStringList { QStringLiteral("alpha") });

    // The settings window reads this file.
    const SourceStatus s = status(QStringLiteral("lines:a.txt"));
    QCOMPARE(s.label, QStringLiteral("Lines, a.txt"));
    QCOMPARE(s.counts, (QList<SourceCount> { { QStringLiteral("lines"), 2 } }));
    QVERIFY(s.enabled);
    QVERIFY(s.failure.isEmpty());
    // The update time must be within a minute of the current UTC time, in either direction.
    QVERIFY(qAbs(s.updated.secsTo(QDateTime::currentDateTimeUtc())) < 60);
    QCOMPARE(sourceSummary(s), QStringLiteral("Lines, a.txt: 2 lines"));
    QVERIFY(!readSourcesReport(sourcesReportPathFor(m_db)).refreshing);
}

void TestLiveSources::unchangedSourcesAreNotReadAgain()
{
    QVERIFY(writeFile(m_sources + QStringLiteral("/a.txt"), "alpha http://a.test/\n"));
    QVERIFY(refresh());
    // The first refresh reads the file once; the second finds the same fingerprint and reads
    // nothing; a forced refresh reads it again, making two.
    QCOMPARE(m_reads.load(), 1);
    QVERIFY(refresh());
    QCOMPARE(m_reads.load(), 1);
    QVERIFY(refresh(true));
    QCOMPARE(m_reads.load(), 2);

    // A server started again trusts what the last one read.
    m_live.reset();
    LiveSourcesOptions o;
    o.dbPath = m_db;
    o.settingsPath = m_settings;
    // A new LiveSources on the same index and settings, with default options: its refresh must not
    // read the unchanged file, so what the previous one read must be kept in the index.
    m_live = std::make_unique<LiveSources>(o);
    m_live->addFinder(std::make_unique<LineFinder>(m_sources, &m_reads));
    QVERIFY(refresh());
    QCOMPARE(m_reads.load(), 2);
    QCOMPARE(titles(QStringLiteral("alpha")), QStringList { QStringLiteral("alpha") });
}

void TestLiveSources::changedFileIsReadWithinSeconds()
{
    const QString file = m_sources + QStringLiteral("/a.txt");
    QVERIFY(writeFile(file, "alpha http://a.test/\n"));
    QSignalSpy done(m_live.get(), &LiveSources::refreshed);
    m_live->start();
    QVERIFY(done.wait(10000));
    // Nothing calls refreshNow after this write, so the new title can only come through the
    // watched path; QTRY polls for up to ten seconds.
    QVERIFY(writeFile(file, "gamma http://c.test/\n"));
    QTRY_COMPARE_WITH_TIMEOUT(
        titles(QStringLiteral("gamma")), QStringList { QStringLiteral("gamma") }, 10000);
    QVERIFY(titles(QStringLiteral("alpha")).isEmpty());
}

void TestLiveSources::failingReadKeepsWhatTheIndexHad()
{
    const QString file = m_sources + QStringLiteral("/a.txt");
    QVERIFY(writeFile(file, "alpha http://a.test/\n"));
    QVERIFY(refresh());
    QVERIFY(writeFile(file, "FAIL the file is not in a known form\n"));
    QVERIFY(refresh());
    // The failed read leaves the last good documents, and the count of 1 from that read, in place
    // while the reason is reported.
    QCOMPARE(titles(QStringLiteral("alpha")), QStringList { QStringLiteral("alpha") });
    const SourceStatus s = status(QStringLiteral("lines:a.txt"));
    QCOMPARE(s.failure, QStringLiteral("the file is not in a known form"));
    QCOMPARE(s.counts, (QList<SourceCount> { { QStringLiteral("lines"), 1 } }));
    // It is tried again at the next refresh, and a good read clears the reason.
    QVERIFY(writeFile(file, "delta http://d.test/\n"));
    QVERIFY(refresh());
    QCOMPARE(titles(QStringLiteral("delta")), QStringList { QStringLiteral("delta") });
    QVERIFY(status(QStringLiteral("lines:a.txt")).failure.isEmpty());
}

void TestLiveSources::switchedOffSourceLeavesAtOnce()
{
    QVERIFY(writeFile(m_sources + QStringLiteral("/a.txt"), "alpha http://a.test/\n"));
    // Both files hold a title "alpha" with different links, so the search finds two until one
    // source is switched off.
    QVERIFY(writeFile(m_sources + QStringLiteral("/b.txt"), "alpha http://b.test/\n"));
    QSignalSpy done(m_live.get(), &LiveSources::refreshed);
    m_live->start();
    QVERIFY(done.wait(10000));
    QCOMPARE(titles(QStringLiteral("alpha")).size(), 2);

    // As the settings window writes it: the server picks it up without being told.
    SourceSettings s = readSourceSettings(m_settings);
    s.disabled += QStringLiteral("lines:b.txt");
    QVERIFY(writeSourceSettings(m_settings, s));
    QTRY_COMPARE_WITH_TIMEOUT(titles(QStringLiteral("alpha")).size(), 1, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!status(QStringLiteral("lines:b.txt")).enabled, 10000);
    // The server's own settings must match what was written to the file.
    QCOMPARE(m_live->settings().disabled, QStringList { QStringLiteral("lines:b.txt") });

    s.disabled.clear();
    QVERIFY(writeSourceSettings(m_settings, s));
    QTRY_COMPARE_WITH_TIMEOUT(titles(QStringLiteral("alpha")).size(), 2, 10000);
}

void TestLiveSources::vanishedSourceLeaves()
{
    QVERIFY(writeFile(m_sources + QStringLiteral("/a.txt"), "alpha http://a.test/\n"));
    QVERIFY(refresh());
    QVERIFY(QFile::remove(m_sources + QStringLiteral("/a.txt")));
    QVERIFY(refresh());
    QVERIFY(titles(QStringLiteral("alpha")).isEmpty());
    QCOMPARE(status(QStringLiteral("lines:a.txt")).id, QString());
    QString error;
    auto index = SearchIndex::open(m_db, SearchIndex::Mode::ReadOnly, &error);
    QVERIFY(index);
    // Removing the file must also remove the source's name from the index, not only its documents.
    QVERIFY(!index->sources().contains(liveSourceName(QStringLiteral("lines:a.txt"))));
}

void TestLiveSources::settingsKeepKeysTheyDoNotKnow()
{
    QVERIFY(QDir().mkpath(QFileInfo(m_settings).absolutePath()));
    const QByteArray written
        = R"({"feeds": ["http://feed.test/rss"], "webSearchEngine": " http://127.0.0.1:8888 "})";
    QVERIFY(writeFile(m_settings, written));
    SourceSettings s = readSourceSettings(m_settings);
    // Reading trims the spaces around the engine url.
    QCOMPARE(s.webSearchEngine, QStringLiteral("http://127.0.0.1:8888"));
    s.disabled += QStringLiteral("x");
    QVERIFY(writeSourceSettings(m_settings, s));
    const SourceSettings back = readSourceSettings(m_settings);
    // The unknown "feeds" key survives a read and write through extra.
    QCOMPARE(back.extra.value(QStringLiteral("feeds")).toArray().first().toString(),
        QStringLiteral("http://feed.test/rss"));
    QCOMPARE(back.disabled, QStringList { QStringLiteral("x") });

    // A file that is not JSON gives the defaults and a reason.
    QVERIFY(writeFile(m_settings, "not json"));
    QString why;
    QCOMPARE(readSourceSettings(m_settings, &why), SourceSettings {});
    QVERIFY(!why.isEmpty());
}

QTEST_GUILESS_MAIN(TestLiveSources)
#include "tst_livesources.moc"
