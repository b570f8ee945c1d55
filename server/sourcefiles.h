// What the sources of the user's own data share: a cheap fingerprint of their files, a private
// copy of a database another program keeps open, and the profiles a Mozilla program lists.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

struct sqlite3;

namespace server {

// Names, sizes and modification times of files (absent ones too): changes when any of them does.
QByteArray filesFingerprint(const QStringList &files);

// A private copy of a database with what SQLite keeps beside it (-wal, -journal): the program
// that owns it goes on undisturbed, and what still sits in its log is read too.
class CopiedDatabase
{
public:
    explicit CopiedDatabase(const QString &file);
    ~CopiedDatabase();
    CopiedDatabase(const CopiedDatabase &) = delete;
    CopiedDatabase &operator=(const CopiedDatabase &) = delete;

    // Null when the copy could not be made or opened, or is not a database.
    sqlite3 *db() const { return m_error.isEmpty() ? m_db : nullptr; }
    QString error() const { return m_error; }
    QString describe() const;
    bool hasColumn(const char *table, const char *column) const;

private:
    QTemporaryDir m_dir;
    sqlite3 *m_db = nullptr;
    QString m_error;
};

// The profiles a Mozilla program (Firefox, Thunderbird) lists in root/profiles.ini.
struct MozillaProfile {
    QString name;
    QString path; // as written in the file
    QString dir; // the profile folder, relative paths resolved against root
};
QList<MozillaProfile> mozillaProfiles(const QString &root);

} // namespace server
