// Folders below the download folder, opened one name at a time without following a link: a link
// planted there (the download folder may be a shared one) never sends a file elsewhere.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <sys/types.h>

namespace downloader {

// A folder's descriptor, closed with it.
class FolderHandle final
{
public:
    FolderHandle() = default;
    explicit FolderHandle(int fd)
        : m_fd(fd)
    { }
    FolderHandle(FolderHandle &&other) noexcept
        : m_fd(other.release())
    { }
    FolderHandle &operator=(FolderHandle &&other) noexcept;
    FolderHandle(const FolderHandle &) = delete;
    FolderHandle &operator=(const FolderHandle &) = delete;
    ~FolderHandle();

    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    int release();

private:
    int m_fd = -1;
};

// What went wrong when a folder or file could not be used: a link, a write error or else.
struct FolderProblem {
    enum class Kind { None, Link, Foreign, Write, Other };
    Kind kind = Kind::None;
    QString text; // in words, for the row

    explicit operator bool() const { return kind != Kind::None; }
};

// The words a row shows for a file system that takes no more.
QString diskFullText();
QString cannotWriteText();

// The download folder (…/Trawlix): its parent as the user set it, links and all; the folder itself
// no link, unless a link of the user's own. create makes what is missing, owner-only.
FolderHandle openDownloadFolder(const QString &downloadFolder, bool create, FolderProblem *problem);

// The folder relative (names joined by '/') below base, no link followed on the way; create makes
// what is missing, owner-only. shown is how base is named in a problem's words.
FolderHandle openFolderBelow(
    int base, const QString &relative, bool create, const QString &shown, FolderProblem *problem);

// A new folder below parent with a name no one can guess, owner-only; its name in name.
FolderHandle makeFreshFolder(int parent, const QString &prefix, QString *name, FolderProblem *problem);

// Every regular file below folder (relative, '/'-joined); links and other special files are not
// followed and not listed. bytes: their total size.
QStringList filesBelow(int folder, qint64 *bytes);

// Removes name below parent with everything in it; links are removed, not followed.
void removeTree(int parent, const QString &name);

// The whole of the file relative below base; nullopt-like empty with ok false when it cannot be
// read or is not a plain file (a link is not read through).
QByteArray readFileBelow(int base, const QString &relative, bool *ok);

// A file written beside its final name and put in place only by commit(); dropped otherwise.
class PendingFile final
{
public:
    PendingFile() = default;
    PendingFile(PendingFile &&other) noexcept;
    PendingFile &operator=(PendingFile &&other) noexcept = delete;
    PendingFile(const PendingFile &) = delete;
    PendingFile &operator=(const PendingFile &) = delete;
    ~PendingFile();

    // Writes bytes beside relative below base. False with problem set on any error; nothing of
    // it is then left.
    bool write(int base, const QString &relative, const QByteArray &bytes, const QString &shown,
        FolderProblem *problem);
    bool commit(FolderProblem *problem);
    void drop();

private:
    FolderHandle m_folder;
    QByteArray m_temporary;
    QByteArray m_name;
};

// Bytes free for this user on the file system of folder; -1 when not known.
qint64 freeBytes(int folder);

// Whether the folder is this user's own.
bool ownedByUser(int folder);

} // namespace downloader
