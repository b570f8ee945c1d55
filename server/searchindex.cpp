// SQLite/FTS5 storage and the search rules per type: matching, ranking, narrowing, filters.
#include "server/searchindex.h"

#include "protocol/searchletters.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QThread>
#include <QLoggingCategory>
#include <QSet>
#include <QUrl>
#include <QUrlQuery>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <vector>

Q_DECLARE_LOGGING_CATEGORY(lcServer)

namespace server {

namespace {

// 2: what a package is (role), its relevance factors and name key.
constexpr int kSchemaVersion = 2;

const QByteArray kOwnPageType = QByteArrayLiteral("wu");

namespace letter = protocol::typeletter;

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
  org TEXT, email TEXT, address TEXT,
  role INTEGER NOT NULL DEFAULT 0,
  rank_all REAL NOT NULL DEFAULT 1,
  rank_popular REAL NOT NULL DEFAULT 1,
  name_key TEXT);
CREATE INDEX IF NOT EXISTS docs_source ON docs(source);
CREATE INDEX IF NOT EXISTS docs_people ON docs(last_key) WHERE type = 'p';
CREATE VIRTUAL TABLE IF NOT EXISTS docs_fts USING fts5(
  title, description, keywords,
  content='docs', content_rowid='id',
  tokenize='porter unicode61 remove_diacritics 2');
CREATE TRIGGER IF NOT EXISTS docs_ad AFTER DELETE ON docs WHEN old.type <> 'p' BEGIN
  INSERT INTO docs_fts(docs_fts, rowid, title, description, keywords)
  VALUES ('delete', old.id, old.title, old.description, old.keywords);
END;
)SQL";

// Columns added since the first version, for an index made by an older version: its documents
// rank as before until the next import replaces them (the refresh imports again at once, as the
// index format is part of what it compares).
struct AddedColumn {
    const char *name;
    const char *definition;
};
constexpr AddedColumn kAddedColumns[] = {
    { "role", "role INTEGER NOT NULL DEFAULT 0" },
    { "rank_all", "rank_all REAL NOT NULL DEFAULT 1" },
    { "rank_popular", "rank_popular REAL NOT NULL DEFAULT 1" },
    { "name_key", "name_key TEXT" },
};

// The full-text entries of a source's rows are added by one statement after the rows: a trigger
// per row made FTS5 write its pending entries out at the end of every row's statement, a
// segment per row to merge again (most of the time of an import of 200,000 pages).
const char kSchemaAfterColumns[]
    = "CREATE INDEX IF NOT EXISTS docs_name ON docs(name_key) WHERE name_key IS NOT NULL;"
      "DROP TRIGGER IF EXISTS docs_ai;";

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

bool hasColumn(sqlite3 *db, const char *column)
{
    Statement s(db, "SELECT count(*) FROM pragma_table_info('docs') WHERE name = ?1");
    s.bind(1, QByteArray(column));
    return s.ok() && s.step() == SQLITE_ROW && s.integer(0) == 1;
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

// Text searches rank every match by bm25, but only the best few rows are shown. Sorting all
// matches in SQL makes FTS5 read each match's length from its docsize table (a lookup per match)
// and joins each match with its row: for a common word that is most of the index. Here one pass
// over the matches scores them with the same bm25 from lengths held in memory, keeps the best in
// a heap, and reads only those rows. Ties fall as SQL's sort lets them (earlier rows first), so
// the list is the one the plain query gives.
class SearchIndex::Ranking
{
public:
    Ranking(const SearchIndex *owner, sqlite3 *db)
        : m_owner(owner)
        , m_db(db)
    {
    }
    ~Ranking()
    {
        for (sqlite3_stmt *s : { m_begin, m_commit, m_version, m_scan, m_scanRange, m_row, m_nameLookup })
            sqlite3_finalize(s);
    }
    Ranking(const Ranking &) = delete;
    Ranking &operator=(const Ranking &) = delete;

    // What this connection writes itself does not change its data version.
    void forget()
    {
        m_loaded = false;
        m_unusable = false;
    }

    // False when this plan cannot answer (no FTS5 API, a table it does not know, an error): the
    // caller sorts in SQL then.
    bool search(const SearchQuery &query, const QString &match, int limit, SearchOutcome *out)
    {
        if (!m_ready && !prepare())
            return false;
        if (!sqlite3_get_autocommit(m_db))
            return false;
        // One read transaction: the lengths and rows are those of the snapshot the scan sees.
        if (sqlite3_step(m_begin) != SQLITE_DONE) {
            sqlite3_reset(m_begin);
            return false;
        }
        sqlite3_reset(m_begin);
        const bool ok = searchIn(query, match, limit, out);
        sqlite3_reset(m_scan);
        sqlite3_reset(m_scanRange);
        sqlite3_reset(m_row);
        sqlite3_reset(m_nameLookup);
        // The read transaction ends even when the time budget ran out during the scan: an
        // interrupted COMMIT would leave the connection inside it, and every later search on it
        // would be sorted in SQL, several times slower.
        m_owner->m_budgetEndNs = 0;
        const int crc = sqlite3_step(m_commit);
        sqlite3_reset(m_commit);
        if (crc != SQLITE_DONE)
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        m_best.clear();
        return ok;
    }

private:
    struct Doc
    {
        qint64 rowid = 0;
        qint32 length = -1; // tokens in all columns; -1: not a text document
        quint16 type = 0;
        quint16 platform = 0;
        // Software: the factors relevance is multiplied with (floats, as the index stores them).
        float rankAll = 1;
        float rankPopular = 1;
        quint8 role = 0;
        double popularity = 0; // the user's own pages: how often and how lately
    };
    struct Candidate
    {
        int tier; // software: 0 named by the words, 1 asked for, 2 a part nobody asked for
        double popularity; // a web search: the user's own pages first, by their rank
        double score; // known once the idf is (m_haveStats)
        qint64 rowid;
        qint32 length;
        double factor;
        size_t slot; // of its hits in m_kept
    };
    // A run of documents in rowid order, with the highest rank of the user's own pages in it.
    struct Block {
        size_t begin;
        size_t end;
        double ownMax;
        bool scanned;
    };
    static constexpr size_t kBlockSize = 2048;

    bool prepare()
    {
        fts5_api *api = nullptr;
        sqlite3_stmt *s = nullptr;
        if (sqlite3_prepare_v2(m_db, "SELECT fts5(?1)", -1, &s, nullptr) != SQLITE_OK)
            return false;
        sqlite3_bind_pointer(s, 1, &api, "fts5_api_ptr", nullptr);
        sqlite3_step(s);
        sqlite3_finalize(s);
        if (!api || api->iVersion < 2
            || api->xCreateFunction(api, "trawlix_rank", this, &Ranking::rankFunction, nullptr) != SQLITE_OK)
            return false;
        auto prep = [this](sqlite3_stmt **slot, const char *sql) {
            sqlite3_finalize(*slot);
            *slot = nullptr;
            return sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, slot, nullptr) == SQLITE_OK;
        };
        m_ready = prep(&m_begin, "BEGIN") && prep(&m_commit, "COMMIT")
            && prep(&m_version, "PRAGMA data_version")
            && prep(&m_scan, "SELECT rowid FROM docs_fts WHERE docs_fts MATCH ?1 AND trawlix_rank(docs_fts)")
            && prep(&m_scanRange,
                "SELECT rowid FROM docs_fts WHERE docs_fts MATCH ?1 AND rowid BETWEEN ?2 AND ?3"
                " AND trawlix_rank(docs_fts)")
            && prep(&m_row, "SELECT title, description, url FROM docs WHERE id = ?1")
            && prep(&m_nameLookup, "SELECT id FROM docs WHERE name_key = ?1");
        return m_ready;
    }

    // Reads every text document's length, type, platform and ranking factors again when another
    // connection has changed the database since the last time.
    bool refresh()
    {
        if (sqlite3_step(m_version) != SQLITE_ROW) {
            sqlite3_reset(m_version);
            return false;
        }
        const qint64 version = sqlite3_column_int64(m_version, 0);
        sqlite3_reset(m_version);
        if (version == m_dataVersion && (m_loaded || m_unusable))
            return m_loaded;
        // Tried once per version of the database: what cannot be read now is sorted in SQL.
        m_dataVersion = version;
        m_unusable = true;
        m_loaded = false;
        std::vector<Doc>().swap(m_docs);
        m_types.clear();
        m_platforms.clear();
        // Both tables are read in rowid order, so the documents come out sorted. Row ids are not
        // dense (a re-imported list takes new ones), hence no table indexed by rowid. Sized once:
        // a table grown step by step leaves its earlier copies in each thread's heap.
        {
            Statement count(m_db, "SELECT count(*) FROM docs_fts_docsize");
            if (!count.ok() || count.step() != SQLITE_ROW)
                return false;
            m_docs.reserve(size_t(std::max<qint64>(0, count.integer(0))));
        }
        {
            Statement docs(m_db,
                "SELECT id, type, platform, role, rank_all, rank_popular, popularity FROM docs"
                " WHERE type <> 'p' ORDER BY id");
            if (!docs.ok())
                return false;
            int rc;
            while ((rc = docs.step()) == SQLITE_ROW) {
                Doc d;
                d.rowid = docs.integer(0);
                const int type = code(&m_types, docs.get(), 1);
                const int platform = code(&m_platforms, docs.get(), 2);
                if (type < 0 || platform < 0)
                    return false;
                d.type = quint16(type);
                d.platform = quint16(platform);
                const qint64 role = docs.integer(3);
                const double rankAll = sqlite3_column_double(docs.get(), 4);
                const double rankPopular = sqlite3_column_double(docs.get(), 5);
                d.rankAll = float(rankAll);
                d.rankPopular = float(rankPopular);
                // Kept smaller than stored only where nothing is lost: else sorted in SQL.
                if (role < 0 || role > 31 || double(d.rankAll) != rankAll
                    || double(d.rankPopular) != rankPopular)
                    return false;
                d.role = quint8(role);
                d.popularity = sqlite3_column_double(docs.get(), 6);
                m_docs.push_back(d);
            }
            if (rc != SQLITE_DONE)
                return false;
        }
        {
            // FTS5's sizes record: one varint per column.
            Statement sizes(m_db, "SELECT id, sz FROM docs_fts_docsize ORDER BY id");
            if (!sizes.ok())
                return false;
            size_t at = 0;
            int rc;
            while ((rc = sizes.step()) == SQLITE_ROW) {
                const qint64 id = sizes.integer(0);
                const auto *p = static_cast<const unsigned char *>(sqlite3_column_blob(sizes.get(), 1));
                const int n = sqlite3_column_bytes(sizes.get(), 1);
                qint64 total = 0;
                int used = 0;
                for (int column = 0; column < 3; ++column) {
                    quint64 v = 0;
                    if (!varint(p, n, &used, &v))
                        return false;
                    total += qint64(v);
                }
                if (used != n || total > INT32_MAX)
                    return false;
                while (at < m_docs.size() && m_docs[at].rowid < id)
                    ++at;
                // A size without its row stays unknown: a match on it sorts in SQL.
                if (at < m_docs.size() && m_docs[at].rowid == id)
                    m_docs[at].length = qint32(total);
            }
            if (rc != SQLITE_DONE)
                return false;
        }
        const qsizetype ownType = m_types.indexOf(kOwnPageType);
        m_blocks.clear();
        for (size_t begin = 0; begin < m_docs.size(); begin += kBlockSize) {
            Block b { begin, std::min(m_docs.size(), begin + kBlockSize), -HUGE_VAL, false };
            for (size_t i = b.begin; i < b.end; ++i) {
                if (m_docs[i].type == ownType)
                    b.ownMax = std::max(b.ownMax, m_docs[i].popularity);
            }
            if (b.ownMax > -HUGE_VAL)
                m_blocks.push_back(b);
        }
        std::stable_sort(m_blocks.begin(), m_blocks.end(),
            [](const Block &a, const Block &b) { return a.ownMax > b.ownMax; });
        m_unusable = false;
        m_loaded = true;
        return true;
    }

    static int code(QList<QByteArray> *table, sqlite3_stmt *s, int column)
    {
        const QByteArray v(static_cast<const char *>(sqlite3_column_blob(s, column)), sqlite3_column_bytes(s, column));
        const qsizetype at = table->indexOf(v);
        if (at >= 0)
            return int(at);
        if (table->size() > 0xffff)
            return -1;
        table->append(v);
        return int(table->size() - 1);
    }

    static bool varint(const unsigned char *p, int n, int *at, quint64 *out)
    {
        quint64 v = 0;
        for (int i = 0; i < 9; ++i) {
            if (*at >= n)
                return false;
            const unsigned char c = p[(*at)++];
            if (i == 8) {
                *out = (v << 8) | c;
                return true;
            }
            v = (v << 7) | (c & 0x7f);
            if (!(c & 0x80)) {
                *out = v;
                return true;
            }
        }
        return false;
    }

    bool searchIn(const SearchQuery &query, const QString &match, int limit, SearchOutcome *out)
    {
        if (!refresh())
            return false;
        m_owner->startBudget();
        // Which stored types answer a request type: a web search covers every public document,
        // news postings include the imported feeds' articles.
        m_typeOk.assign(size_t(m_types.size()), 0);
        for (qsizetype i = 0; i < m_types.size(); ++i) {
            const QByteArray &t = m_types.at(i);
            m_typeOk[size_t(i)] = query.type == letter::Web
                ? (query.ownOnly ? t == kOwnPageType : t != letter::People)
                : query.type == letter::News ? (t == letter::News || t == letter::Headlines)
                                             : t == query.type;
        }
        // The platform narrows software only; documents without a platform suit every platform.
        const QByteArray platform = query.type == letter::Software ? query.platform.toUtf8() : QByteArray();
        m_platformOk.assign(size_t(m_platforms.size()), 0);
        for (qsizetype i = 0; i < m_platforms.size(); ++i)
            m_platformOk[size_t(i)] = platform.isEmpty() || m_platforms.at(i).isEmpty() || m_platforms.at(i) == platform;
        m_software = query.type == letter::Software;
        m_popular = query.mostPopular();
        // Headlines: the newest first (their popularity is their date).
        m_popularFirst = query.byPopularity() && !m_software;
        const QStringList terms = searchTerms(query.words);
        m_unasked = kSupportingRoles & ~askedRoles(terms);
        m_named.clear();
        if (m_software) {
            // The packages the words name: a handful at most, looked up by their key.
            const QByteArray key = queryNameKey(terms).toUtf8();
            sqlite3_bind_text(m_nameLookup, 1, key.constData(), int(key.size()), SQLITE_TRANSIENT);
            int rc;
            while ((rc = sqlite3_step(m_nameLookup)) == SQLITE_ROW)
                m_named.push_back(sqlite3_column_int64(m_nameLookup, 0));
            sqlite3_reset(m_nameLookup);
            if (rc != SQLITE_DONE)
                return false;
            std::sort(m_named.begin(), m_named.end());
        }
        // The user's own pages (bookmarks, history, saved pages) lead a web search, by their rank.
        m_ownFirst = query.type == letter::Web;
        m_own.assign(size_t(m_types.size()), 0);
        for (qsizetype i = 0; i < m_types.size(); ++i)
            m_own[size_t(i)] = m_types.at(i) == kOwnPageType;
        m_capacity = size_t(std::max(0, limit)) * 2;
        m_best.clear();
        m_best.reserve(m_capacity);
        m_haveStats = false;
        m_phrases = -1;
        m_failed = false;
        m_cursor = 0;
        if (m_capacity == 0)
            return true;

        const QByteArray m = match.toUtf8();
        if (!scan(m))
            return false;

        std::sort_heap(m_best.begin(), m_best.end(), [this](const Candidate &a, const Candidate &b) { return better(a, b); });
        QSet<QString> seen;
        for (const Candidate &c : m_best) {
            if (out->results.size() >= limit)
                break;
            sqlite3_bind_int64(m_row, 1, c.rowid);
            if (sqlite3_step(m_row) != SQLITE_ROW)
                return false;
            ResultRecord r;
            r.title = columnText(m_row, 0);
            r.url = columnText(m_row, 2);
            const QString description = columnText(m_row, 1);
            sqlite3_reset(m_row);
            // The same package listed by two sources (release and updates) shows once.
            const QString key = r.title + QLatin1Char('\n') + r.url;
            if (seen.contains(key))
                continue;
            seen.insert(key);
            r.paragraphs = paragraphs(description);
            out->results += r;
        }
        return true;
    }

    // A web search looks at the blocks holding the user's most popular pages first, and stops when
    // the rest cannot hold a page ranked above the worst one kept: a common word matches thousands
    // of pages, of which only the first few are shown. What is left, if anything can still enter,
    // is scanned once more, without the own pages already seen.
    bool scan(const QByteArray &m)
    {
        m_skipScanned = false;
        for (Block &b : m_blocks)
            b.scanned = false;
        if (m_ownFirst && !m_popularFirst && !m_software) {
            m_ownPhase = true;
            sqlite3_bind_text(m_scanRange, 1, m.constData(), int(m.size()), SQLITE_TRANSIENT);
            for (Block &b : m_blocks) {
                if (m_best.size() == m_capacity && b.ownMax < m_best.front().popularity)
                    break;
                sqlite3_bind_int64(m_scanRange, 2, m_docs[b.begin].rowid);
                sqlite3_bind_int64(m_scanRange, 3, m_docs[b.end - 1].rowid);
                m_cursor = b.begin;
                const int rc = sqlite3_step(m_scanRange);
                sqlite3_reset(m_scanRange);
                if (rc != SQLITE_DONE || m_failed) {
                    m_ownPhase = false;
                    return false;
                }
                b.scanned = true;
            }
            m_ownPhase = false;
            // Everything else ranks 0 or below the worst kept.
            if (m_best.size() == m_capacity && m_best.front().popularity > 0)
                return true;
            m_skipScanned = true;
            m_blockOf.assign(m_docs.size() / kBlockSize + 1, 0);
            for (const Block &b : m_blocks)
                m_blockOf[b.begin / kBlockSize] = b.scanned;
        }
        m_cursor = 0;
        sqlite3_bind_text(m_scan, 1, m.constData(), int(m.size()), SQLITE_TRANSIENT);
        const int rc = sqlite3_step(m_scan);
        sqlite3_reset(m_scan);
        return rc == SQLITE_DONE && !m_failed;
    }

    static QString columnText(sqlite3_stmt *s, int col)
    {
        const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(s, col));
        return p ? QString::fromUtf8(p, sqlite3_column_bytes(s, col)) : QString();
    }

    bool better(const Candidate &a, const Candidate &b) const
    {
        if (a.tier != b.tier)
            return a.tier < b.tier;
        if (a.popularity != b.popularity)
            return a.popularity > b.popularity;
        if (a.score != b.score)
            return a.score < b.score;
        return a.rowid < b.rowid;
    }

    static void rankFunction(const Fts5ExtensionApi *api, Fts5Context *fts, sqlite3_context *ctx, int, sqlite3_value **)
    {
        // Nothing is returned: the scan keeps what it needs.
        static_cast<Ranking *>(api->xUserData(fts))->consider(api, fts);
        sqlite3_result_int(ctx, 0);
    }

    void consider(const Fts5ExtensionApi *api, Fts5Context *fts)
    {
        if (m_failed)
            return;
        const qint64 rowid = api->xRowid(fts);
        const Doc *found = find(rowid);
        if (!found || found->length < 0) {
            m_failed = true;
            return;
        }
        const Doc &d = *found;
        if (!m_typeOk[d.type] || !m_platformOk[d.platform])
            return;
        if (m_ownPhase
                ? !m_own[d.type]
                : m_skipScanned && m_own[d.type] && m_blockOf[size_t(found - m_docs.data()) / kBlockSize])
            return;
        int tier = 0;
        if (m_software) {
            if (std::binary_search(m_named.cbegin(), m_named.cend(), rowid))
                tier = 0;
            else
                tier = (m_unasked >> d.role) & 1 ? 2 : 1;
        }
        const double popularity = m_popularFirst || (m_ownFirst && m_own[d.type]) ? d.popularity : 0.0;
        // In a later tier, or less popular, than the worst kept: its score cannot matter.
        if (m_best.size() == m_capacity
            && (tier > m_best.front().tier
                || (tier == m_best.front().tier && popularity < m_best.front().popularity)))
            return;
        if (m_phrases < 0) {
            m_phrases = std::max(0, api->xPhraseCount(fts));
            m_freq.assign(size_t(m_phrases), 0.0);
            m_kept.assign(m_capacity * size_t(m_phrases), 0.0);
        }
        if (!frequencies(api, fts)) {
            m_failed = true;
            return;
        }
        Candidate c { tier, popularity, 0.0, rowid, d.length, 1.0, 0 };
        if (m_software)
            c.factor = double(m_popular ? d.rankPopular : d.rankAll);
        // The scores need the words' idf, which costs a pass over all their matches: worked out
        // only once two candidates meet that rank alike, as the user's own pages rarely do.
        if (!m_haveStats && std::any_of(m_best.cbegin(), m_best.cend(), [&c](const Candidate &k) {
                return k.tier == c.tier && k.popularity == c.popularity;
            })) {
            if (!stats(api, fts)) {
                m_failed = true;
                return;
            }
            for (Candidate &k : m_best)
                k.score = score(&m_kept[k.slot * size_t(m_phrases)], k.length, k.factor);
        }
        if (m_haveStats)
            c.score = score(m_freq.data(), c.length, c.factor);
        const auto worse = [this](const Candidate &a, const Candidate &b) { return better(a, b); };
        if (m_best.size() < m_capacity) {
            c.slot = m_best.size();
            keepFrequencies(c.slot);
            m_best.push_back(c);
            std::push_heap(m_best.begin(), m_best.end(), worse);
        } else if (better(c, m_best.front())) {
            std::pop_heap(m_best.begin(), m_best.end(), worse);
            c.slot = m_best.back().slot;
            keepFrequencies(c.slot);
            m_best.back() = c;
            std::push_heap(m_best.begin(), m_best.end(), worse);
        }
    }

    void keepFrequencies(size_t slot)
    {
        std::copy(m_freq.cbegin(), m_freq.cend(), m_kept.begin() + std::ptrdiff_t(slot * size_t(m_phrases)));
    }

    // The matches come in rowid order: the search goes on from the last one found.
    const Doc *find(qint64 rowid)
    {
        auto from = m_docs.begin() + std::ptrdiff_t(std::min(m_cursor, m_docs.size()));
        if (from != m_docs.begin() && std::prev(from)->rowid >= rowid)
            from = m_docs.begin();
        // Galloping, then a binary search within the last step.
        size_t step = 1;
        auto to = from;
        while (to != m_docs.end() && to->rowid < rowid) {
            from = to;
            to = size_t(m_docs.end() - to) > step ? to + std::ptrdiff_t(step) : m_docs.end();
            step *= 2;
        }
        const auto it = std::lower_bound(from, to, rowid, [](const Doc &d, qint64 r) { return d.rowid < r; });
        m_cursor = size_t(it - m_docs.begin());
        return it != m_docs.end() && it->rowid == rowid ? &*it : nullptr;
    }

    // The figures FTS5's bm25 works out once per query: the average length and each phrase's idf.
    bool stats(const Fts5ExtensionApi *api, Fts5Context *fts)
    {
        sqlite3_int64 rows = 0;
        sqlite3_int64 tokens = 0;
        if (api->xRowCount(fts, &rows) != SQLITE_OK || api->xColumnTotalSize(fts, -1, &tokens) != SQLITE_OK)
            return false;
        m_avgdl = double(tokens) / double(rows);
        const int phrases = api->xPhraseCount(fts);
        if (phrases != m_phrases)
            return false;
        m_idf.assign(size_t(std::max(0, phrases)), 0.0);
        for (int i = 0; i < phrases; ++i) {
            sqlite3_int64 hits = 0;
            const auto count = [](const Fts5ExtensionApi *, Fts5Context *, void *n) {
                ++*static_cast<sqlite3_int64 *>(n);
                return SQLITE_OK;
            };
            if (api->xQueryPhrase(fts, i, &hits, count) != SQLITE_OK)
                return false;
            double idf = std::log((rows - hits + 0.5) / (hits + 0.5));
            if (idf <= 0.0)
                idf = 1e-6;
            m_idf[size_t(i)] = idf;
        }
        m_haveStats = true;
        return true;
    }

    // bm25 as FTS5 computes it, with the column weights title 10, description 4, keywords 1 and
    // the same order of operations, so that equal scores stay equal.
    // The weighted hits of each phrase in the current row, into m_freq.
    bool frequencies(const Fts5ExtensionApi *api, Fts5Context *fts)
    {
        constexpr double weights[] = {10.0, 4.0, 1.0};
        std::fill(m_freq.begin(), m_freq.end(), 0.0);
        int instances = 0;
        if (api->xInstCount(fts, &instances) != SQLITE_OK)
            return false;
        for (int i = 0; i < instances; ++i) {
            int phrase = 0;
            int column = 0;
            int offset = 0;
            if (api->xInst(fts, i, &phrase, &column, &offset) != SQLITE_OK || phrase < 0
                || size_t(phrase) >= m_freq.size())
                return false;
            m_freq[size_t(phrase)] += column >= 0 && column < 3 ? weights[column] : 1.0;
        }
        return true;
    }

    // A software package's score is multiplied by its factor; for the rest factor is 1.
    double score(const double *freq, qint32 length, double factor) const
    {
#if defined(__clang__)
#pragma clang fp contract(off)
#endif
        constexpr double k1 = 1.2;
        constexpr double b = 0.75;
        const double D = double(length);
        double score = 0.0;
        for (size_t i = 0; i < m_idf.size(); ++i)
            score += m_idf[i] * ((freq[i] * (k1 + 1.0)) / (freq[i] + k1 * (1 - b + b * D / m_avgdl)));
        score = -1.0 * score;
        return m_software ? score * factor : score;
    }

    const SearchIndex *m_owner;
    sqlite3 *m_db;
    bool m_ready = false;
    sqlite3_stmt *m_begin = nullptr;
    sqlite3_stmt *m_commit = nullptr;
    sqlite3_stmt *m_version = nullptr;
    sqlite3_stmt *m_scan = nullptr;
    sqlite3_stmt *m_scanRange = nullptr;
    sqlite3_stmt *m_row = nullptr;
    sqlite3_stmt *m_nameLookup = nullptr;
    // What the database held at m_dataVersion.
    qint64 m_dataVersion = -1;
    bool m_loaded = false;
    bool m_unusable = false;
    std::vector<Doc> m_docs; // by rowid
    std::vector<Block> m_blocks; // those holding own pages, the highest ranked first
    std::vector<char> m_blockOf; // per kBlockSize documents: scanned already
    bool m_ownPhase = false; // only the user's own pages are looked at
    bool m_skipScanned = false; // own pages of blocks scanned already are not looked at again
    size_t m_cursor = 0;
    QList<QByteArray> m_types;
    QList<QByteArray> m_platforms;
    // The query being answered.
    std::vector<char> m_typeOk;
    std::vector<char> m_platformOk;
    bool m_software = false;
    bool m_popular = false;
    RoleMask m_unasked = 0;
    std::vector<qint64> m_named;
    bool m_ownFirst = false;
    bool m_popularFirst = false;
    std::vector<char> m_own;
    size_t m_capacity = 0;
    std::vector<Candidate> m_best; // a heap, the worst kept on top
    bool m_haveStats = false;
    bool m_failed = false;
    double m_avgdl = 0;
    std::vector<double> m_idf;
    std::vector<double> m_freq;
    int m_phrases = -1; // of the current query, once a match was seen
    std::vector<double> m_kept; // the phrases' hits of each kept candidate, by its slot
};

SearchIndex::SearchIndex(sqlite3 *db)
    : m_db(db)
{
}

SearchIndex::~SearchIndex()
{
    m_ranking.reset();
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
        for (const AddedColumn &c : kAddedColumns) {
            if (hasColumn(db, c.name))
                continue;
            const QByteArray alter = QByteArray("ALTER TABLE docs ADD COLUMN ") + c.definition;
            if (!exec(db, alter.constData(), error))
                return nullptr;
        }
        if (!exec(db, kSchemaAfterColumns, error))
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
        if (!hasColumn(db, kAddedColumns[std::size(kAddedColumns) - 1].name)) {
            if (error)
                *error = QStringLiteral(
                    "the index was made by an older version (trawlix-server refresh updates it)");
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
        " last_key, first_key, org_key, city_key, state_key, org, email, address,"
        " role, rank_all, rank_popular, name_key)"
        " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16,"
        " ?17, ?18, ?19, ?20)");
    if (!ins.ok())
        return fail(lastError(m_db));
    const qint64 total = docs.size();
    qint64 done = 0;
    // The user's own pages are stored most popular first (stable: equal ones keep their order), so
    // that the ranking finds a web search's best own pages in the first rows it scans.
    std::vector<qsizetype> order(size_t(docs.size()));
    for (qsizetype i = 0; i < docs.size(); ++i)
        order[size_t(i)] = i;
    if (std::all_of(docs.cbegin(), docs.cend(), [](const Document &d) { return d.type == kOwnPageType; }))
        std::stable_sort(order.begin(), order.end(),
            [&docs](qsizetype a, qsizetype b) { return docs.at(a).popularity > docs.at(b).popularity; });
    for (const qsizetype at : order) {
        const Document &d = docs.at(at);
        ins.bind(1, sourceId);
        ins.bind(2, d.type);
        ins.bind(3, d.title);
        ins.bind(4, d.description);
        ins.bind(5, d.keywords);
        ins.bind(6, d.url);
        ins.bind(7, d.platform);
        ins.bind(8, d.popularity);
        if (d.type == letter::People) {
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
        ins.bind(17, qint64(d.role));
        ins.bind(18, relevanceFactor(d.role, d.popularity, d.installed, false));
        ins.bind(19, relevanceFactor(d.role, d.popularity, d.installed, true));
        if (d.nameKey.isEmpty())
            ins.bindNull(20);
        else
            ins.bind(20, d.nameKey);
        if (ins.step() != SQLITE_DONE)
            return fail(lastError(m_db));
        ins.reset();
        ++done;
        if (progress && (done % 2000 == 0 || done == total))
            progress(done, total);
    }
    {
        Statement fts(m_db,
            "INSERT INTO docs_fts(rowid, title, description, keywords)"
            " SELECT id, title, description, keywords FROM docs WHERE source = ?1 AND type <> 'p'");
        fts.bind(1, sourceId);
        if (!fts.ok() || fts.step() != SQLITE_DONE)
            return fail(lastError(m_db));
    }
    if (progress && total == 0)
        progress(0, 0);
    if (m_ranking)
        m_ranking->forget();
    if (!exec(m_db, "COMMIT", error)) {
        exec(m_db, "ROLLBACK", nullptr);
        return false;
    }
    return true;
}

bool SearchIndex::removeSource(const QString &source, QString *error)
{
    if (!exec(m_db, "BEGIN IMMEDIATE", error))
        return false;
    Statement del(m_db, "DELETE FROM docs WHERE source IN (SELECT id FROM sources WHERE name = ?1)");
    del.bind(1, source);
    Statement drop(m_db, "DELETE FROM sources WHERE name = ?1");
    drop.bind(1, source);
    if (del.step() != SQLITE_DONE || drop.step() != SQLITE_DONE) {
        if (error)
            *error = lastError(m_db);
        exec(m_db, "ROLLBACK", nullptr);
        return false;
    }
    if (m_ranking)
        m_ranking->forget();
    return exec(m_db, "COMMIT", error);
}

int SearchIndex::onProgress(void *self)
{
    auto *index = static_cast<SearchIndex *>(self);
    const qint64 now = QDeadlineTimer::current().deadlineNSecs();
    if (index->m_budgetEndNs && now > index->m_budgetEndNs) {
        index->m_overBudget = true;
        return 1;
    }
    constexpr qint64 kGrace = 2000000; // 2 ms: most queries end before this
    if (index->m_busy && now - index->m_queryStartNs > kGrace && now - index->m_lastYieldNs > 1000000
        && index->m_busy->load(std::memory_order_relaxed) > 1) {
        index->m_lastYieldNs = now;
        QThread::yieldCurrentThread();
    }
    return 0;
}

void SearchIndex::setYielding(const std::atomic<int> *busy)
{
    m_busy = busy;
    sqlite3_progress_handler(m_db, busy ? 2000 : 0, busy ? &SearchIndex::onProgress : nullptr, this);
}

void SearchIndex::startBudget() const
{
    m_budgetEndNs = m_budgetNs ? QDeadlineTimer::current().deadlineNSecs() + m_budgetNs : 0;
}

SearchOutcome SearchIndex::search(const SearchQuery &query, int limit) const
{
    return search(query, limit, 0);
}

SearchOutcome SearchIndex::search(const SearchQuery &query, int limit, qint64 budgetNs) const
{
    m_queryStartNs = QDeadlineTimer::current().deadlineNSecs();
    m_lastYieldNs = m_queryStartNs;
    m_budgetNs = budgetNs;
    m_budgetEndNs = 0;
    m_overBudget = false;
    SearchOutcome out;
    if (query.type == letter::People) {
        startBudget();
        out = searchPeople(query, limit);
    } else {
        out = searchText(query, limit);
    }
    m_budgetEndNs = 0;
    if (m_overBudget) {
        out = {};
        out.ok = false;
        out.overBudget = true;
        out.error = QStringLiteral("over its time budget");
    }
    return out;
}

SearchOutcome SearchIndex::searchText(const SearchQuery &query, int limit) const
{
    const QString match = ftsMatchExpression(query.words, query.wordMode());
    if (match.isEmpty())
        return {};
    if (m_plan == Plan::Ranked) {
        if (!m_ranking)
            m_ranking = std::make_unique<Ranking>(this, m_db);
        SearchOutcome out;
        if (m_ranking->search(query, match, limit, &out) || m_overBudget)
            return out;
    }
    startBudget();
    return searchTextExhaustive(query, limit);
}

SearchOutcome SearchIndex::searchTextExhaustive(const SearchQuery &query, int limit) const
{
    SearchOutcome out;
    const QString match = ftsMatchExpression(query.words, query.wordMode());
    if (match.isEmpty())
        return out;

    // Which stored types answer a request type: a web search covers every public document,
    // news postings include the imported feeds' articles.
    const char *typeFilter = "d.type = ?4";
    if (query.type == letter::Web)
        typeFilter = query.ownOnly ? "d.type = 'wu' AND ?4 <> ''" : "d.type <> 'p' AND ?4 <> ''";
    else if (query.type == letter::News)
        typeFilter = "d.type IN (?4, 'pc')";
    // Software: what the words name, then programs and the parts asked for, then parts nobody
    // asked for; within each, relevance times the package's factor.
    // A web search: the user's own pages first, by their rank.
    const char *order = query.type == letter::Web
        ? "CASE WHEN d.type = 'wu' THEN d.popularity ELSE 0 END DESC, bm25(docs_fts, 10.0, 4.0, 1.0)"
        : query.byPopularity() ? "d.popularity DESC, bm25(docs_fts, 10.0, 4.0, 1.0)"
                               : "bm25(docs_fts, 10.0, 4.0, 1.0)";
    if (query.type == letter::Software)
        order = query.mostPopular()
            ? "CASE WHEN d.name_key = ?5 THEN 0 WHEN (?6 >> d.role) & 1 THEN 2 ELSE 1 END,"
              " bm25(docs_fts, 10.0, 4.0, 1.0) * d.rank_popular, d.id"
            : "CASE WHEN d.name_key = ?5 THEN 0 WHEN (?6 >> d.role) & 1 THEN 2 ELSE 1 END,"
              " bm25(docs_fts, 10.0, 4.0, 1.0) * d.rank_all, d.id";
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
    s.bind(2, query.type == letter::Software ? query.platform : QString());
    s.bind(3, qint64(limit) * 2);
    s.bind(4, query.type);
    if (query.type == letter::Software) {
        const QStringList terms = searchTerms(query.words);
        s.bind(5, queryNameKey(terms));
        s.bind(6, qint64(kSupportingRoles & ~askedRoles(terms)));
    }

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
