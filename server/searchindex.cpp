// SQLite/FTS5 storage and the search rules per type: matching, ranking, narrowing, filters.
#include "server/searchindex.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QThread>
#include <QLoggingCategory>
#include <QSet>
#include <QUrl>
#include <QUrlQuery>

#include <sqlite3.h>

Q_DECLARE_LOGGING_CATEGORY(lcServer)

namespace server {

namespace {

constexpr int kSchemaVersion = 1;

const char kSchema[] = R"SQL(
CREATE TABLE IF NOT EXISTS sources(
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL UNIQUE,
  kind TEXT NOT NULL,
  imported TEXT NOT NULL,
  documents INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS docs(
  id INTEGER PRIMARY KEY,
  source INTEGER NOT NULL,
  type TEXT NOT NULL,
  title TEXT NOT NULL,
  description TEXT NOT NULL,
  keywords TEXT NOT NULL,
  url TEXT NOT NULL,
  platform TEXT NOT NULL,
  popularity REAL NOT NULL,
  last_key TEXT, first_key TEXT, org_key TEXT, city_key TEXT, state_key TEXT,
  org TEXT, email TEXT, address TEXT);
CREATE INDEX IF NOT EXISTS docs_source ON docs(source);
CREATE INDEX IF NOT EXISTS docs_people ON docs(last_key) WHERE type = 'p';
CREATE VIRTUAL TABLE IF NOT EXISTS docs_fts USING fts5(
  title, description, keywords,
  content='docs', content_rowid='id',
  tokenize='porter unicode61 remove_diacritics 2');
CREATE TRIGGER IF NOT EXISTS docs_ai AFTER INSERT ON docs WHEN new.type <> 'p' BEGIN
  INSERT INTO docs_fts(rowid, title, description, keywords)
  VALUES (new.id, new.title, new.description, new.keywords);
END;
CREATE TRIGGER IF NOT EXISTS docs_ad AFTER DELETE ON docs WHEN old.type <> 'p' BEGIN
  INSERT INTO docs_fts(docs_fts, rowid, title, description, keywords)
  VALUES ('delete', old.id, old.title, old.description, old.keywords);
END;
)SQL";

// A prepared statement that finalizes itself.
class Statement
{
public:
    Statement(sqlite3 *db, const char *sql) { m_rc = sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr); }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    bool ok() const { return m_rc == SQLITE_OK && m_stmt; }
    sqlite3_stmt *get() const { return m_stmt; }

    void bind(int i, const QString &s)
    {
        const QByteArray u = s.toUtf8();
        sqlite3_bind_text(m_stmt, i, u.constData(), int(u.size()), SQLITE_TRANSIENT);
    }
    void bind(int i, const QByteArray &s) { sqlite3_bind_text(m_stmt, i, s.constData(), int(s.size()), SQLITE_TRANSIENT); }
    void bind(int i, double v) { sqlite3_bind_double(m_stmt, i, v); }
    void bind(int i, qint64 v) { sqlite3_bind_int64(m_stmt, i, v); }
    void bindNull(int i) { sqlite3_bind_null(m_stmt, i); }

    int step() { return sqlite3_step(m_stmt); }
    void reset()
    {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
    QString text(int col) const
    {
        const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, col));
        return p ? QString::fromUtf8(p, sqlite3_column_bytes(m_stmt, col)) : QString();
    }
    qint64 integer(int col) const { return sqlite3_column_int64(m_stmt, col); }

private:
    sqlite3_stmt *m_stmt = nullptr;
    int m_rc = SQLITE_ERROR;
};

bool exec(sqlite3 *db, const char *sql, QString *error)
{
    char *msg = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &msg) == SQLITE_OK)
        return true;
    if (error)
        *error = QString::fromUtf8(msg ? msg : sqlite3_errmsg(db));
    sqlite3_free(msg);
    return false;
}

QString lastError(sqlite3 *db)
{
    return QString::fromUtf8(sqlite3_errmsg(db));
}

// LIKE pattern text with the user's "%", "_" and "\" taken literally.
QString likeEscaped(const QString &s)
{
    QString out;
    for (QChar c : s) {
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

QStringList paragraphs(const QString &text)
{
    QStringList out;
    for (const QString &p : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString t = p.trimmed();
        if (!t.isEmpty())
            out += t;
    }
    return out;
}

} // namespace

QString foldKey(const QString &s)
{
    return s.simplified().toCaseFolded();
}

SearchIndex::SearchIndex(sqlite3 *db)
    : m_db(db)
{
}

SearchIndex::~SearchIndex()
{
    sqlite3_close_v2(m_db);
}

std::unique_ptr<SearchIndex> SearchIndex::open(const QString &path, Mode mode, QString *error)
{
    sqlite3 *db = nullptr;
    const int flags = (mode == Mode::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)
        | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr) != SQLITE_OK) {
        if (error)
            *error = db ? lastError(db) : QStringLiteral("cannot open the database");
        sqlite3_close_v2(db);
        return nullptr;
    }
    std::unique_ptr<SearchIndex> index(new SearchIndex(db));
    sqlite3_busy_timeout(db, 5000);
    if (mode == Mode::ReadWrite) {
        if (!exec(db, "PRAGMA journal_mode=WAL", error) || !exec(db, kSchema, error))
            return nullptr;
        const QByteArray v = "PRAGMA user_version=" + QByteArray::number(kSchemaVersion);
        if (!exec(db, v.constData(), error))
            return nullptr;
    } else {
        Statement s(db, "SELECT count(*) FROM sqlite_master WHERE name = 'docs_fts'");
        if (!s.ok() || s.step() != SQLITE_ROW || s.integer(0) != 1) {
            if (error)
                *error = QStringLiteral("not a search index");
            return nullptr;
        }
    }
    return index;
}

bool SearchIndex::replaceSource(const QString &source, const QString &kind, const QList<Document> &docs,
                                const ProgressFn &progress, QString *error)
{
    if (!exec(m_db, "BEGIN IMMEDIATE", error))
        return false;
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        exec(m_db, "ROLLBACK", nullptr);
        return false;
    };

    qint64 sourceId = -1;
    {
        Statement find(m_db, "SELECT id FROM sources WHERE name = ?1");
        find.bind(1, source);
        if (find.step() == SQLITE_ROW)
            sourceId = find.integer(0);
    }
    if (sourceId >= 0) {
        Statement del(m_db, "DELETE FROM docs WHERE source = ?1");
        del.bind(1, sourceId);
        if (del.step() != SQLITE_DONE)
            return fail(lastError(m_db));
        Statement upd(m_db, "UPDATE sources SET kind = ?2, imported = ?3, documents = ?4 WHERE id = ?1");
        upd.bind(1, sourceId);
        upd.bind(2, kind);
        upd.bind(3, QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
        upd.bind(4, qint64(docs.size()));
        if (upd.step() != SQLITE_DONE)
            return fail(lastError(m_db));
    } else {
        Statement ins(m_db, "INSERT INTO sources(name, kind, imported, documents) VALUES (?1, ?2, ?3, ?4)");
        ins.bind(1, source);
        ins.bind(2, kind);
        ins.bind(3, QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
        ins.bind(4, qint64(docs.size()));
        if (ins.step() != SQLITE_DONE)
            return fail(lastError(m_db));
        sourceId = sqlite3_last_insert_rowid(m_db);
    }

    Statement ins(m_db,
                  "INSERT INTO docs(source, type, title, description, keywords, url, platform, popularity,"
                  " last_key, first_key, org_key, city_key, state_key, org, email, address)"
                  " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16)");
    if (!ins.ok())
        return fail(lastError(m_db));
    const qint64 total = docs.size();
    qint64 done = 0;
    for (const Document &d : docs) {
        ins.bind(1, sourceId);
        ins.bind(2, d.type);
        ins.bind(3, d.title);
        ins.bind(4, d.description);
        ins.bind(5, d.keywords);
        ins.bind(6, d.url);
        ins.bind(7, d.platform);
        ins.bind(8, d.popularity);
        if (d.type == "p") {
            ins.bind(9, foldKey(d.lastName));
            ins.bind(10, foldKey(d.firstName));
            ins.bind(11, foldKey(d.org));
            ins.bind(12, foldKey(d.city));
            ins.bind(13, foldKey(d.state));
            ins.bind(14, d.org);
            ins.bind(15, d.email);
            ins.bind(16, d.address);
        } else {
            for (int i = 9; i <= 16; ++i)
                ins.bindNull(i);
        }
        if (ins.step() != SQLITE_DONE)
            return fail(lastError(m_db));
        ins.reset();
        ++done;
        if (progress && (done % 2000 == 0 || done == total))
            progress(done, total);
    }
    if (progress && total == 0)
        progress(0, 0);
    if (!exec(m_db, "COMMIT", error)) {
        exec(m_db, "ROLLBACK", nullptr);
        return false;
    }
    return true;
}

int SearchIndex::onProgress(void *self)
{
    auto *index = static_cast<SearchIndex *>(self);
    const qint64 now = QDeadlineTimer::current().deadlineNSecs();
    constexpr qint64 kGrace = 2000000; // 2 ms: most queries end before this
    if (now - index->m_queryStartNs > kGrace && now - index->m_lastYieldNs > 1000000
        && index->m_busy->load(std::memory_order_relaxed) > 1) {
        index->m_lastYieldNs = now;
        QThread::yieldCurrentThread();
    }
    return 0; // never interrupt
}

void SearchIndex::setYielding(const std::atomic<int> *busy)
{
    m_busy = busy;
    sqlite3_progress_handler(m_db, busy ? 2000 : 0, busy ? &SearchIndex::onProgress : nullptr, this);
}

SearchOutcome SearchIndex::search(const SearchQuery &query, int limit) const
{
    m_queryStartNs = QDeadlineTimer::current().deadlineNSecs();
    m_lastYieldNs = m_queryStartNs;
    if (query.type == "p")
        return searchPeople(query, limit);
    return searchText(query, limit);
}

SearchOutcome SearchIndex::searchText(const SearchQuery &query, int limit) const
{
    SearchOutcome out;
    const QString match = ftsMatchExpression(query.words, query.wordMode());
    if (match.isEmpty())
        return out;

    // Which stored types answer a request type: a web search covers every public document,
    // news postings include the imported feeds' articles.
    const char *typeFilter = "d.type = ?4";
    if (query.type == "w")
        typeFilter = "d.type <> 'p' AND ?4 <> ''";
    else if (query.type == "n")
        typeFilter = "d.type IN (?4, 'pc')";
    const char *order = query.mostPopular() ? "d.popularity DESC, bm25(docs_fts, 10.0, 4.0, 1.0)"
                                            : "bm25(docs_fts, 10.0, 4.0, 1.0)";
    const QByteArray sql = QByteArray("SELECT d.title, d.description, d.url FROM docs_fts"
                                      " JOIN docs d ON d.id = docs_fts.rowid"
                                      " WHERE docs_fts MATCH ?1 AND ")
        + typeFilter + " AND (?2 = '' OR d.platform = '' OR d.platform = ?2)"
        + " ORDER BY " + order + " LIMIT ?3";
    Statement s(m_db, sql.constData());
    if (!s.ok()) {
        out.ok = false;
        out.error = lastError(m_db);
        return out;
    }
    s.bind(1, match);
    // The platform narrows software only; documents without a platform suit every platform.
    s.bind(2, query.type == "s" ? query.platform : QString());
    s.bind(3, qint64(limit) * 2);
    s.bind(4, query.type);

    QSet<QString> seen;
    int rc;
    while ((rc = s.step()) == SQLITE_ROW && out.results.size() < limit) {
        ResultRecord r;
        r.title = s.text(0);
        r.url = s.text(2);
        // The same package listed by two sources (release and updates) shows once.
        const QString key = r.title + QLatin1Char('\n') + r.url;
        if (seen.contains(key))
            continue;
        seen.insert(key);
        r.paragraphs = paragraphs(s.text(1));
        out.results += r;
    }
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        out.ok = false;
        out.error = lastError(m_db);
    }
    return out;
}

SearchOutcome SearchIndex::searchPeople(const SearchQuery &query, int limit) const
{
    SearchOutcome out;
    const bool postal = query.postal();
    const QByteArray sql = QByteArray("SELECT title, org, email, address, url FROM docs"
                                      " WHERE type = 'p' AND last_key = ?1"
                                      " AND (?2 = '' OR first_key LIKE ?2 || '%' ESCAPE '\\')"
                                      " AND (?3 = '' OR org_key LIKE '%' || ?3 || '%' ESCAPE '\\')"
                                      " AND (?4 = '' OR city_key = ?4)"
                                      " AND (?5 = '' OR state_key = ?5)")
        + (postal ? " AND address <> ''" : " AND email <> ''") + " ORDER BY first_key, title LIMIT ?6";
    Statement s(m_db, sql.constData());
    if (!s.ok()) {
        out.ok = false;
        out.error = lastError(m_db);
        return out;
    }
    s.bind(1, foldKey(query.lastName));
    s.bind(2, likeEscaped(foldKey(query.firstName)));
    s.bind(3, postal ? QString() : likeEscaped(foldKey(query.org)));
    s.bind(4, postal ? foldKey(query.city) : QString());
    s.bind(5, postal ? foldKey(query.state) : QString());
    s.bind(6, qint64(limit));
    int rc;
    while ((rc = s.step()) == SQLITE_ROW) {
        ResultRecord r;
        r.title = s.text(0);
        const QString org = s.text(1);
        const QString email = s.text(2);
        const QString address = s.text(3);
        if (!org.isEmpty())
            r.paragraphs += org;
        if (postal) {
            r.paragraphs += paragraphs(address);
            // A postal result opens a map of its address unless the card names a page.
            r.url = s.text(4);
            if (r.url.isEmpty()) {
                QUrl map(QStringLiteral("https://www.openstreetmap.org/search"));
                QUrlQuery q;
                q.addQueryItem(QStringLiteral("query"), paragraphs(address).join(QLatin1String(", ")));
                map.setQuery(q);
                r.url = map.toString(QUrl::FullyEncoded);
            }
        } else {
            r.paragraphs += email;
            r.url = QStringLiteral("mailto:") + email;
        }
        out.results += r;
    }
    if (rc != SQLITE_DONE) {
        out.ok = false;
        out.error = lastError(m_db);
    }
    return out;
}

qint64 SearchIndex::documentCount() const
{
    Statement s(m_db, "SELECT count(*) FROM docs");
    return s.ok() && s.step() == SQLITE_ROW ? s.integer(0) : 0;
}

QStringList SearchIndex::sources() const
{
    QStringList out;
    Statement s(m_db, "SELECT name FROM sources ORDER BY name");
    while (s.ok() && s.step() == SQLITE_ROW)
        out += s.text(0);
    return out;
}

} // namespace server
