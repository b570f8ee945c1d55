// JSON forms of the source settings and the server's source report.
#include "settings/sourcesettings.h"

#include "platform/savefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QStandardPaths>

namespace {

// These keys of sources.json map to SourceSettings fields; every other key is carried through in
// extra.
const QString kDisabled = QStringLiteral("disabled");
const QString kEngine = QStringLiteral("webSearchEngine");
const QString kRefresh = QStringLiteral("refreshRequested");

// A value that is not an array yields an empty list, and non-string items are dropped; for
// example, ["a", 3, "b"] gives a and b.
QStringList stringList(const QJsonValue &v)
{
    QStringList out;
    for (const QJsonValue &item : v.toArray()) {
        if (item.isString())
            out += item.toString();
    }
    return out;
}

// A missing file counts as success with out untouched, so callers get defaults and no error. At
// most 4 MiB is read, so a longer file is cut and then fails to parse. An error is written only
// when a pointer is given.
bool readObject(const QString &path, QJsonObject *out, QString *error)
{
    QFile f(path);
    if (!f.exists())
        return true;
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(f.read(4 * 1024 * 1024), &pe);
    // A top-level array parses without error, which is why the "not a JSON object" text is needed.
    if (!doc.isObject()) {
        if (error)
            *error = pe.error != QJsonParseError::NoError ? pe.errorString()
                                                          : QStringLiteral("not a JSON object");
        return false;
    }
    *out = doc.object();
    return true;
}

bool writeObject(const QString &path, const QJsonObject &o, QString *error)
{
    // The folder is created so a first save succeeds; if that fails, the failure surfaces through
    // saveWholeFile's error.
    QDir().mkpath(QFileInfo(path).absolutePath());
    return platform::saveWholeFile(path, QJsonDocument(o).toJson(QJsonDocument::Indented), error);
}

} // namespace

QString sourceSettingsPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/trawlix/sources.json");
}

SourceSettings readSourceSettings(const QString &path, QString *error)
{
    SourceSettings s;
    QJsonObject o;
    // If the read fails, the default settings come back and the error says why.
    if (!readObject(path, &o, error))
        return s;
    s.disabled = stringList(o.value(kDisabled));
    s.webSearchEngine = o.value(kEngine).toString().trimmed();
    s.refreshRequested = o.value(kRefresh).toString();
    // Known keys are removed so that extra holds only the rest, which writeSourceSettings writes
    // back unchanged.
    o.remove(kDisabled);
    o.remove(kEngine);
    o.remove(kRefresh);
    s.extra = o;
    return s;
}

bool writeSourceSettings(const QString &path, const SourceSettings &s, QString *error)
{
    // The known keys are inserted over extra. An empty refreshRequested is left out, so clearing
    // it removes the key from the file.
    QJsonObject o = s.extra;
    o.insert(kDisabled, QJsonArray::fromStringList(s.disabled));
    o.insert(kEngine, s.webSearchEngine);
    if (!s.refreshRequested.isEmpty())
        o.insert(kRefresh, s.refreshRequested);
    return writeObject(path, o, error);
}

QString defaultSourcesReportPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/trawlix/server/sources-status.json");
}

QString sourcesReportPathFor(const QString &indexPath)
{
    // For example, /data/idx/index.db gives /data/idx/sources-status.json.
    return QFileInfo(indexPath).absolutePath() + QStringLiteral("/sources-status.json");
}

SourcesReport readSourcesReport(const QString &path, QString *error)
{
    SourcesReport r;
    QJsonObject o;
    if (!readObject(path, &o, error))
        return r;
    r.written = QDateTime::fromString(o.value(QStringLiteral("written")).toString(), Qt::ISODateWithMs);
    r.refreshing = o.value(QStringLiteral("refreshing")).toBool();
    r.done = o.value(QStringLiteral("done")).toInt();
    r.total = o.value(QStringLiteral("total")).toInt();
    for (const QJsonValue &v : o.value(QStringLiteral("sources")).toArray()) {
        const QJsonObject so = v.toObject();
        SourceStatus s;
        s.id = so.value(QStringLiteral("id")).toString();
        // Entries without an id are skipped.
        if (s.id.isEmpty())
            continue;
        s.label = so.value(QStringLiteral("label")).toString();
        s.kind = so.value(QStringLiteral("kind")).toString();
        for (const QJsonValue &c : so.value(QStringLiteral("counts")).toArray()) {
            const QJsonObject co = c.toObject();
            // Counts travel as JSON doubles, exact up to 2^53.
            s.counts += SourceCount { co.value(QStringLiteral("what")).toString(),
                qint64(co.value(QStringLiteral("count")).toDouble()) };
        }
        s.updated = QDateTime::fromString(so.value(QStringLiteral("updated")).toString(), Qt::ISODateWithMs);
        s.failure = so.value(QStringLiteral("failure")).toString();
        s.problems = stringList(so.value(QStringLiteral("problems")));
        // A missing "enabled" counts as switched on.
        s.enabled = so.value(QStringLiteral("enabled")).toBool(true);
        s.fingerprint = so.value(QStringLiteral("fingerprint")).toString();
        r.sources += s;
    }
    return r;
}

bool writeSourcesReport(const QString &path, const SourcesReport &r, QString *error)
{
    QJsonArray sources;
    for (const SourceStatus &s : r.sources) {
        QJsonArray counts;
        for (const SourceCount &c : s.counts)
            counts += QJsonObject { { QStringLiteral("what"), c.what },
                { QStringLiteral("count"), double(c.count) } };
        QJsonObject so { { QStringLiteral("id"), s.id }, { QStringLiteral("label"), s.label },
            { QStringLiteral("kind"), s.kind }, { QStringLiteral("counts"), counts },
            { QStringLiteral("enabled"), s.enabled } };
        // Optional fields are written only when set, matching the defaults the reader falls back
        // to.
        if (s.updated.isValid())
            so.insert(QStringLiteral("updated"), s.updated.toUTC().toString(Qt::ISODateWithMs));
        if (!s.failure.isEmpty())
            so.insert(QStringLiteral("failure"), s.failure);
        if (!s.problems.isEmpty())
            so.insert(QStringLiteral("problems"), QJsonArray::fromStringList(s.problems));
        if (!s.fingerprint.isEmpty())
            so.insert(QStringLiteral("fingerprint"), s.fingerprint);
        sources += so;
    }
    const QJsonObject o { { QStringLiteral("written"), r.written.toUTC().toString(Qt::ISODateWithMs) },
        { QStringLiteral("refreshing"), r.refreshing }, { QStringLiteral("done"), r.done },
        { QStringLiteral("total"), r.total }, { QStringLiteral("sources"), sources } };
    return writeObject(path, o, error);
}

namespace {

// The counted words are plural nouns ("visited pages"); one of them reads in the singular.
QString singular(const QString &what)
{
    // "people" becomes "person", and any word ending in s loses it ("pages" becomes "page"); other
    // words stay unchanged.
    if (what == QLatin1String("people"))
        return QStringLiteral("person");
    if (what.endsWith(QLatin1Char('s')))
        return what.chopped(1);
    return what; // "failing"
}

} // namespace

QString sourceUpdated(const QDateTime &updated, const QDateTime &now)
{
    if (!updated.isValid())
        return {};
    // Minutes are rounded down, and a time in the future clamps to 0, giving "just now". For
    // example, 150 minutes gives "2 hours" and 47 h 59 min gives "47 hours". From 48 hours on, the
    // local date is shown with an English short month name.
    const qint64 minutes = qMax<qint64>(0, updated.secsTo(now) / 60);
    if (minutes < 1)
        return QStringLiteral("updated just now");
    if (minutes < 60)
        return QStringLiteral("updated %1 minute%2 ago").arg(minutes).arg(minutes == 1 ? "" : "s");
    const qint64 hours = minutes / 60;
    if (hours < 48)
        return QStringLiteral("updated %1 hour%2 ago").arg(hours).arg(hours == 1 ? "" : "s");
    return QStringLiteral("updated on ")
        + QLocale(QLocale::English).toString(updated.toLocalTime().date(), QStringLiteral("d MMM yyyy"));
}

QString sourceSummary(const SourceStatus &s)
{
    QStringList parts;
    const QLocale english(QLocale::English);
    for (const SourceCount &c : s.counts)
        parts += english.toString(c.count) + QLatin1Char(' ') + (c.count == 1 ? singular(c.what) : c.what);
    return parts.isEmpty() ? s.label : s.label + QStringLiteral(": ") + parts.join(QStringLiteral(", "));
}
