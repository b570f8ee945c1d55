// Firefox and Chromium profiles: finding them, copying their databases, reading the copies.
#include "server/browsersources.h"

#include "server/sourcefiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <sqlite3.h>

Q_DECLARE_LOGGING_CATEGORY(lcServer)

namespace server {

namespace {

// Caps both a Bookmarks file and a Local State file at 64 MiB.
constexpr qint64 kMaxBookmarksBytes = 64 * 1024 * 1024;
// Added to every bookmark's rank so that bookmarks sort above history pages. A history page would
// need about a billion visits in the current week to reach it.
constexpr double kBookmarkTier = 1e12;
// Chromium counts microseconds from 1601-01-01.
constexpr qint64 kChromiumEpochOffsetUs = 11644473600LL * 1000000LL;

QString home()
{
    return QDir::homePath();
}

QString configHome()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

// Only pages the results grid can open.
bool usableAddress(const QString &url)
{
    // Any other address, file: and data: among them, is dropped when rows are read.
    return url.startsWith(QLatin1String("http://")) || url.startsWith(QLatin1String("https://"));
}

// The local day of a time, written once per quarter of an hour (every time zone's offset is a
// whole number of quarters): a history of 200,000 pages spent most of its reading on the dates.
class DayNames
{
public:
    QString operator()(const QDateTime &t)
    {
        // Visits are after 1970: a plain division rounds down.
        const qint64 quarter = t.toMSecsSinceEpoch() / (15 * 60 * 1000);
        auto it = m_names.constFind(quarter);
        if (it == m_names.cend())
            it = m_names.insert(quarter, t.toLocalTime().toString(QStringLiteral("d MMM yyyy")));
        return *it;
    }

private:
    QHash<qint64, QString> m_names;
};

// Gives "visited once" or "visited N times", followed by the local day of the last visit when one
// is known.
QString visitsText(qint64 visits, const QDateTime &last, DayNames &days)
{
    QString s = visits == 1 ? QStringLiteral("visited once") : QStringLiteral("visited %1 times").arg(visits);
    if (last.isValid())
        s += QStringLiteral(", last on ") + days(last);
    return s;
}

QString columnText(sqlite3_stmt *s, int col)
{
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(s, col));
    return p ? QString::fromUtf8(p, sqlite3_column_bytes(s, col)) : QString();
}

struct Visited {
    QString url;
    QString title;
    QString extra; // searched, not shown (a page's description)
    qint64 visits = 0;
    QDateTime last;
};

// Runs sql, one Visited per row of (url, title, visits, last visit in µs after epochOffsetUs, extra).
bool readVisited(sqlite3 *db, const char *sql, qint64 epochOffsetUs, QList<Visited> *out, QString *error)
{
    sqlite3_stmt *s = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) {
        *error = QString::fromUtf8(sqlite3_errmsg(db));
        return false;
    }
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        Visited v;
        v.url = columnText(s, 0);
        // Rows whose address is not http or https are skipped before any other column is read.
        if (!usableAddress(v.url))
            continue;
        v.title = columnText(s, 1);
        v.visits = sqlite3_column_int64(s, 2);
        const qint64 us = sqlite3_column_int64(s, 3);
        // A time at or before the offset, such as a zero where no visit was recorded, leaves last
        // invalid. Any later time is converted from microseconds to milliseconds since 1970, in
        // UTC.
        if (us > epochOffsetUs)
            v.last = QDateTime::fromMSecsSinceEpoch((us - epochOffsetUs) / 1000, Qt::UTC);
        // The fifth column is optional, so the same reader serves queries with and without page
        // descriptions.
        if (sqlite3_column_count(s) > 4)
            v.extra = columnText(s, 4);
        out->append(v);
    }
    // The statement is finalized before the error is read from the connection. Rows read so far
    // stay in out, but the caller treats false as a failure.
    sqlite3_finalize(s);
    if (rc != SQLITE_DONE) {
        *error = QString::fromUtf8(sqlite3_errmsg(db));
        return false;
    }
    return true;
}

// Bookmarks first; a bookmarked page is not listed again from the history.
SourceRead documents(const QString &browser, const QList<Visited> &bookmarks, const QList<Visited> &history)
{
    SourceRead r;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    DayNames days;
    QSet<QString> bookmarked;
    // A page bookmarked more than once, for example in two folders, gives one document, taken from
    // its first bookmark.
    for (const Visited &b : bookmarks) {
        if (bookmarked.contains(b.url))
            continue;
        bookmarked.insert(b.url);
        Document d;
        d.type = "wu";
        d.title = b.title.isEmpty() ? b.url : b.title;
        d.url = b.url;
        d.description = browser + QStringLiteral(" bookmark")
            + (b.visits > 0 ? QStringLiteral(", ") + visitsText(b.visits, b.last, days) : QString())
            + QLatin1Char('\n') + b.url;
        // The address and the extra text are searched but not shown; only the title and
        // description are displayed.
        d.keywords = b.url + QLatin1Char(' ') + b.extra;
        d.popularity = bookmarkRank(b.visits, b.last, now);
        r.docs += d;
    }
    // Counts every visited history page, bookmarked ones included, even though those add no second
    // document.
    qint64 visited = 0;
    for (const Visited &h : history) {
        if (h.visits <= 0)
            continue;
        ++visited;
        if (bookmarked.contains(h.url))
            continue;
        Document d;
        d.type = "wu";
        d.title = h.title.isEmpty() ? h.url : h.title;
        d.url = h.url;
        d.description = browser + QStringLiteral(" history, ") + visitsText(h.visits, h.last, days)
            + QLatin1Char('\n') + h.url;
        d.keywords = h.url + QLatin1Char(' ') + h.extra;
        d.popularity = historyRank(h.visits, h.last, now);
        r.docs += d;
    }
    // The bookmark count is the number of distinct addresses.
    r.counts += SourceCount { QStringLiteral("bookmarks"), bookmarked.size() };
    r.counts += SourceCount { QStringLiteral("visited pages"), visited };
    return r;
}

// Profiles are read from where their browser keeps them, never through a link to elsewhere.
bool linkedElsewhere(const QString &dir, QSet<QString> *told)
{
    // The told set belongs to the finder, so a linked profile is warned about once, not every time
    // sources are searched for.
    if (!QFileInfo(dir).isSymLink())
        return false;
    if (!told->contains(dir))
        qCWarning(lcServer).noquote()
            << "sources: skipped the profile" << dir << ": it is a link to elsewhere";
    told->insert(dir);
    return true;
}

class FirefoxProfile final : public LiveSource
{
public:
    FirefoxProfile(const QString &dir, const QString &label, const QString &browser)
        : m_dir(dir)
        , m_label(label)
        , m_browser(browser)
    { }
    // Both id and fingerprint are built from the profile folder as given, so the same folder
    // always maps to the same source.
    QString id() const override { return QStringLiteral("firefox:") + m_dir; }
    QString label() const override { return m_label; }
    QString kind() const override { return QStringLiteral("firefox"); }
    QByteArray fingerprint() const override
    {
        const QString places = m_dir + QStringLiteral("/places.sqlite");
        // A write to either the database or its write-ahead log changes the fingerprint, so the
        // profile is read again after either one changes.
        return filesFingerprint({ places, places + QStringLiteral("-wal") });
    }
    SourceRead read() override { return readFirefoxProfile(m_dir, m_browser); }

private:
    QString m_dir;
    QString m_label;
    QString m_browser;
};

class ChromiumProfile final : public LiveSource
{
public:
    ChromiumProfile(const QString &dir, const QString &label, const QString &browser)
        : m_dir(dir)
        , m_label(label)
        , m_browser(browser)
    { }
    QString id() const override { return QStringLiteral("chromium:") + m_dir; }
    QString label() const override { return m_label; }
    QString kind() const override { return QStringLiteral("chromium"); }
    QByteArray fingerprint() const override
    {
        const QString history = m_dir + QStringLiteral("/History");
        // The bookmarks are a separate JSON file, so they are fingerprinted along with the history
        // database, its journal and its log.
        return filesFingerprint({ m_dir + QStringLiteral("/Bookmarks"), history,
            history + QStringLiteral("-journal"), history + QStringLiteral("-wal") });
    }
    SourceRead read() override { return readChromiumProfile(m_dir, m_browser); }

private:
    QString m_dir;
    QString m_label;
    QString m_browser;
};

void chromiumBookmarks(const QJsonValue &node, QList<Visited> *out, int depth)
{
    // Nesting stops at 64 levels of folders instead of recursing without end.
    if (depth > 64)
        return;
    const QJsonObject o = node.toObject();
    // A url node is a leaf; anything else is treated as a folder and its children are walked. A
    // value that is not an object gives an empty object and adds nothing.
    if (o.value(QStringLiteral("type")).toString() == QLatin1String("url")) {
        Visited v;
        v.url = o.value(QStringLiteral("url")).toString();
        v.title = o.value(QStringLiteral("name")).toString();
        if (usableAddress(v.url))
            out->append(v);
        return;
    }
    for (const QJsonValue &child : o.value(QStringLiteral("children")).toArray())
        chromiumBookmarks(child, out, depth + 1);
}

bool isDefaultName(const QString &name)
{
    // These names carry no choice of the user, as with "default-release", so such profiles are
    // labelled the default profile.
    return name.isEmpty() || name == QLatin1String("default") || name.startsWith(QLatin1String("default-"))
        || name == QLatin1String("Default") || name == QLatin1String("Person 1");
}

} // namespace

double historyRank(qint64 visits, const QDateTime &lastVisit, const QDateTime &now)
{
    // Each week since the last visit weighs as much as the visits themselves: a page visited
    // often last year ranks below one visited a few times this week.
    const double weeks
        = lastVisit.isValid() ? std::max<qint64>(0, lastVisit.secsTo(now)) / (7.0 * 86400.0) : 520.0;
    // Ten visits a week ago give 1 + 10 × 1000 / 2 = 5001; a hundred visits 52 weeks ago give 1 +
    // 100000 / 53 ≈ 1888. A page never visited counts as one visit, an unknown last visit as 520
    // weeks ago, and a last visit in the future as now. The result is always above 1.
    return 1.0 + double(std::max<qint64>(1, visits)) * 1000.0 / (1.0 + weeks);
}

double bookmarkRank(qint64 visits, const QDateTime &lastVisit, const QDateTime &now)
{
    // A bookmark with no visits still gets 1e12 + 1 + 1000 / 521, about 1e12 + 2.9.
    return kBookmarkTier + historyRank(visits, lastVisit, now);
}

SourceRead readFirefoxProfile(const QString &profileDir, const QString &browser)
{
    SourceRead r;
    const QString places = profileDir + QStringLiteral("/places.sqlite");
    // Only a regular file in the profile itself is read; a link in its place is refused.
    if (!QFileInfo(places).isFile() || QFileInfo(places).isSymLink()) {
        r.failure = QStringLiteral("no places.sqlite");
        return r;
    }
    // The queries run on the copy that CopiedDatabase makes, not on the browser's own file.
    CopiedDatabase copy(places);
    if (!copy.db()) {
        r.failure = QStringLiteral("places.sqlite cannot be read: ") + copy.error();
        return r;
    }
    // Older places databases have no page descriptions.
    const bool described = copy.hasColumn("moz_places", "description");
    const QByteArray extra = described ? ", COALESCE(p.description, '')" : "";
    // The bookmark's own title wins when it is not empty, then the page's title, then an empty
    // string that documents() replaces with the address. The offset passed below is 0, so times
    // are taken as microseconds since 1970.
    const QByteArray bookmarksSql = "SELECT p.url, COALESCE(NULLIF(b.title, ''), p.title, ''), p.visit_count,"
                                    " COALESCE(p.last_visit_date, 0)"
        + extra + " FROM moz_bookmarks b JOIN moz_places p ON p.id = b.fk WHERE b.type = 1 ORDER BY b.id";
    const QByteArray historySql
        = "SELECT p.url, COALESCE(p.title, ''), p.visit_count, COALESCE(p.last_visit_date, 0)" + extra
        + " FROM moz_places p WHERE p.visit_count > 0 AND p.hidden = 0 ORDER BY p.id";
    QList<Visited> bookmarks;
    QList<Visited> history;
    QString error;
    // If either query fails, the whole profile fails and nothing partial is returned.
    if (!readVisited(copy.db(), bookmarksSql.constData(), 0, &bookmarks, &error)
        || !readVisited(copy.db(), historySql.constData(), 0, &history, &error)) {
        r.failure = QStringLiteral("places.sqlite cannot be read: ") + error;
        return r;
    }
    return documents(browser, bookmarks, history);
}

SourceRead readChromiumProfile(const QString &profileDir, const QString &browser)
{
    SourceRead r;
    QList<Visited> bookmarks;
    QFile file(profileDir + QStringLiteral("/Bookmarks"));
    // A profile without a Bookmarks file simply has no bookmarks. One whose Bookmarks file is a
    // link, is unreadable or is over 64 MiB fails the whole profile.
    if (file.exists()) {
        if (QFileInfo(file).isSymLink() || !file.open(QIODevice::ReadOnly)
            || file.size() > kMaxBookmarksBytes) {
            r.failure = QStringLiteral("Bookmarks cannot be read");
            return r;
        }
        QJsonParseError pe;
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &pe);
        if (!doc.isObject()) {
            // The parser's message is used when parsing failed; valid JSON that is not an object
            // gets its own message.
            r.failure = QStringLiteral("Bookmarks is not a bookmark file (%1)")
                            .arg(pe.error != QJsonParseError::NoError ? pe.errorString()
                                                                      : QStringLiteral("not an object"));
            return r;
        }
        const QJsonObject roots = doc.object().value(QStringLiteral("roots")).toObject();
        // Every root object is walked, in key order.
        for (const QString &root : roots.keys())
            chromiumBookmarks(roots.value(root), &bookmarks, 0);
    }
    QList<Visited> history;
    const QString historyFile = profileDir + QStringLiteral("/History");
    if (QFileInfo(historyFile).isFile() && !QFileInfo(historyFile).isSymLink()) {
        CopiedDatabase copy(historyFile);
        // Failure is judged by the text in error. It starts as the copy's error, and readVisited
        // fills it when a query fails.
        QString error = copy.error();
        if (copy.db()) {
            readVisited(copy.db(),
                "SELECT url, COALESCE(title, ''), visit_count, last_visit_time FROM urls"
                " WHERE hidden = 0 AND visit_count > 0 ORDER BY id",
                kChromiumEpochOffsetUs, &history, &error);
        }
        if (!error.isEmpty()) {
            r.failure = QStringLiteral("History cannot be read: ") + error;
            return r;
        }
    }
    // The bookmarks' visits come from the history.
    QHash<QString, const Visited *> byUrl;
    for (const Visited &h : std::as_const(history))
        byUrl.insert(h.url, &h);
    // A bookmark whose address never appears in the history keeps zero visits and no last visit.
    for (Visited &b : bookmarks) {
        if (const Visited *h = byUrl.value(b.url)) {
            b.visits = h->visits;
            b.last = h->last;
        }
    }
    return documents(browser, bookmarks, history);
}

QStringList defaultFirefoxRoots()
{
    // The snap and Flatpak locations are included as well as the native ones.
    return { home() + QStringLiteral("/.mozilla/firefox"), configHome() + QStringLiteral("/mozilla/firefox"),
        home() + QStringLiteral("/snap/firefox/common/.mozilla/firefox"),
        home() + QStringLiteral("/.var/app/org.mozilla.firefox/.mozilla/firefox") };
}

QStringList defaultChromiumRoots()
{
    const QString config = configHome();
    return { config + QStringLiteral("/chromium"), config + QStringLiteral("/google-chrome"),
        config + QStringLiteral("/google-chrome-beta"), config + QStringLiteral("/google-chrome-unstable"),
        home() + QStringLiteral("/snap/chromium/common/chromium"),
        home() + QStringLiteral("/.var/app/org.chromium.Chromium/config/chromium"),
        home() + QStringLiteral("/.var/app/com.google.Chrome/config/google-chrome") };
}

FirefoxFinder::FirefoxFinder(QStringList roots)
    : m_roots(std::move(roots))
{ }

// A profile folder reached from two roots is offered once, and folders that are missing or linked
// elsewhere are left out. The label names the profile unless isDefaultName finds that its name
// carries no choice.
LiveSourceList FirefoxFinder::find(const SourceSettings &)
{
    LiveSourceList out;
    QSet<QString> seen;
    for (const QString &root : std::as_const(m_roots)) {
        for (const MozillaProfile &profile : mozillaProfiles(root)) {
            const QString &name = profile.name;
            const QString dir = QDir::cleanPath(profile.dir);
            if (seen.contains(dir) || !QFileInfo(dir).isDir() || linkedElsewhere(dir, &m_told))
                continue;
            seen.insert(dir);
            // A profile whose name contains "esr", in any case, is labelled as the
            // extended-support release.
            const bool esr = name.contains(QLatin1String("esr"), Qt::CaseInsensitive);
            const QString browser = esr ? QStringLiteral("Firefox ESR") : QStringLiteral("Firefox");
            const QString label = browser
                + (isDefaultName(name) ? QStringLiteral(", default profile")
                                       : QStringLiteral(", profile ") + name);
            out.push_back(std::make_shared<FirefoxProfile>(dir, label, browser));
        }
    }
    return out;
}

ChromiumFinder::ChromiumFinder(QStringList roots)
    : m_roots(std::move(roots))
{ }

LiveSourceList ChromiumFinder::find(const SourceSettings &)
{
    LiveSourceList out;
    for (const QString &root : std::as_const(m_roots)) {
        const QDir dir(root);
        if (!dir.exists())
            continue;
        // The root path decides the browser's name: any root containing google-chrome is Google
        // Chrome, and every other root is Chromium.
        const QString browser = root.contains(QLatin1String("google-chrome"))
            ? QStringLiteral("Google Chrome")
            : QStringLiteral("Chromium");
        // The names the user gave the profiles.
        QJsonObject names;
        QFile state(dir.filePath(QStringLiteral("Local State")));
        // A Local State file that is missing, unreadable, oversized or malformed leaves names
        // empty, and labels then fall back to folder names.
        if (state.open(QIODevice::ReadOnly) && state.size() < kMaxBookmarksBytes)
            names = QJsonDocument::fromJson(state.readAll())
                        .object()
                        .value(QStringLiteral("profile"))
                        .toObject()
                        .value(QStringLiteral("info_cache"))
                        .toObject();
        const QStringList candidates
            = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
        for (const QString &sub : candidates) {
            const QString profile = dir.filePath(sub);
            // Any subfolder holding a History or Bookmarks file counts as a profile, whatever its
            // folder name.
            if (!QFileInfo::exists(profile + QStringLiteral("/History"))
                && !QFileInfo::exists(profile + QStringLiteral("/Bookmarks")))
                continue;
            if (linkedElsewhere(profile, &m_told))
                continue;
            const QString name = names.value(sub).toObject().value(QStringLiteral("name")).toString();
            // The Default folder is always labelled the default profile; other profiles use their
            // user-given name, or the folder name when there is none.
            const QString label = browser
                + (sub == QLatin1String("Default")
                        ? QStringLiteral(", default profile")
                        : QStringLiteral(", profile ") + (name.isEmpty() ? sub : name));
            out.push_back(std::make_shared<ChromiumProfile>(profile, label, browser));
        }
    }
    return out;
}

} // namespace server
