#include "server/sourcefiles.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <sqlite3.h>

namespace server {

QByteArray filesFingerprint(const QStringList &files)
{
    QCryptographicHash h(QCryptographicHash::Sha1);
    for (const QString &f : files) {
        const QFileInfo info(f);
        h.addData(QByteArray(QFile::encodeName(f) + ' ' + QByteArray::number(info.exists() ? info.size() : -1)
            + ' ' + QByteArray::number(info.lastModified().toMSecsSinceEpoch()) + '\n'));
    }
    return h.result();
}

namespace {

// The file and what SQLite keeps beside it, copied into dir; the copy's path or an empty string.
QString copyDatabase(const QString &file, const QTemporaryDir &dir, QString *error)
{
    if (!dir.isValid()) {
        *error = QStringLiteral("no room for a temporary copy");
        return {};
    }
    const QString copy = dir.filePath(QStringLiteral("copy.sqlite"));
    QFile original(file);
    if (!original.copy(copy)) {
        *error = QStringLiteral("%1 cannot be copied: %2")
                     .arg(QFileInfo(file).fileName(), original.errorString());
        return {};
    }
    for (const char *suffix : { "-wal", "-journal" }) {
        const QString side = file + QLatin1String(suffix);
        // A log that vanishes between the two copies was checkpointed: the main file has it.
        if (QFileInfo::exists(side))
            QFile::copy(side, copy + QLatin1String(suffix));
    }
    return copy;
}

} // namespace

CopiedDatabase::CopiedDatabase(const QString &file)
{
    const QString copy = copyDatabase(file, m_dir, &m_error);
    if (copy.isEmpty())
        return;
    // Read-write on the copy only, so that SQLite can bring in what the log holds.
    if (sqlite3_open_v2(
            copy.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr)
        != SQLITE_OK) {
        m_error = describe();
        return;
    }
    // A file that is not a database fails here rather than at the first row.
    if (sqlite3_exec(m_db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK)
        m_error = describe();
}

CopiedDatabase::~CopiedDatabase()
{
    sqlite3_close_v2(m_db);
}

QString CopiedDatabase::describe() const
{
    return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("cannot open");
}

bool CopiedDatabase::hasColumn(const char *table, const char *column) const
{
    sqlite3_stmt *s = nullptr;
    const QByteArray sql
        = QByteArray("SELECT 1 FROM pragma_table_info('") + table + "') WHERE name = '" + column + "'";
    bool found = false;
    if (sqlite3_prepare_v2(m_db, sql.constData(), -1, &s, nullptr) == SQLITE_OK)
        found = sqlite3_step(s) == SQLITE_ROW;
    sqlite3_finalize(s);
    return found;
}

QList<MozillaProfile> mozillaProfiles(const QString &root)
{
    QList<MozillaProfile> out;
    const QString ini = root + QStringLiteral("/profiles.ini");
    if (!QFileInfo(ini).isFile())
        return out;
    QSettings profiles(ini, QSettings::IniFormat);
    for (const QString &group : profiles.childGroups()) {
        if (!group.startsWith(QLatin1String("Profile")))
            continue;
        profiles.beginGroup(group);
        MozillaProfile p;
        p.name = profiles.value(QStringLiteral("Name")).toString();
        p.path = profiles.value(QStringLiteral("Path")).toString();
        const bool relative = profiles.value(QStringLiteral("IsRelative"), 1).toInt() != 0;
        profiles.endGroup();
        if (p.path.isEmpty())
            continue;
        p.dir = relative ? root + QLatin1Char('/') + p.path : p.path;
        out += p;
    }
    return out;
}

} // namespace server
