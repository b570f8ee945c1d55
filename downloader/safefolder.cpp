// Folders below the download folder, opened one name at a time without following a link: a link
// planted there (the download folder may be a shared one) never sends a file elsewhere.
#include "downloader/safefolder.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utility>

namespace downloader {

namespace {

// Errors that mean the disk or folder refuses writing. problemFor reports all of them with the one
// generic cannot-write text, not a message per error.
bool isWriteError(int error)
{
    return error == ENOSPC || error == EDQUOT || error == EFBIG || error == EROFS || error == EIO
        || error == EACCES || error == EPERM;
}

// Turns an errno into a FolderProblem naming shown. ELOOP or ENOTDIR, which O_NOFOLLOW and
// O_DIRECTORY give for a link or a non-folder, become Kind::Link. Write refusals become
// Kind::Write. Anything else becomes Kind::Other with the system's error text.
FolderProblem problemFor(int error, const QString &shown)
{
    if (error == ELOOP || error == ENOTDIR)
        return { FolderProblem::Kind::Link,
            QStringLiteral("%1 is a link or not a folder; nothing is saved through it").arg(shown) };
    if (isWriteError(error))
        return { FolderProblem::Kind::Write, cannotWriteText() };
    return { FolderProblem::Kind::Other,
        QStringLiteral("%1 cannot be used: %2").arg(shown, QString::fromLocal8Bit(std::strerror(error))) };
}

// Callers pass null when they do not need the reason.
void setProblem(FolderProblem *problem, const FolderProblem &value)
{
    if (problem)
        *problem = value;
}

// Twelve characters, each one of 36, drawn from the system generator, so a clash between two calls
// is rare; callers still retry on EEXIST.
QString randomName(const QString &prefix)
{
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    QString name = prefix;
    // bounded(36) covers exactly the 36 characters before the string's terminator, so the
    // terminator is never picked.
    for (int i = 0; i < 12; ++i)
        name += QLatin1Char(digits[QRandomGenerator::system()->bounded(36)]);
    return name;
}

// Loops because write may take fewer bytes than asked. A zero-byte write counts as failure, so the
// loop cannot spin forever.
bool writeAll(int fd, const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, size_t(left));
        // Interrupted by a signal before anything was written: the same bytes are tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        left -= n;
    }
    return true;
}

// Recurses through folder, appending each regular file's path relative to the top and adding its
// size to bytes. Below the top, prefix ends with "/". Links and other kinds are skipped, and
// entries that cannot be examined are left out silently.
void listFiles(int folder, const QString &prefix, QStringList &files, qint64 &bytes)
{
    // fdopendir takes ownership of the descriptor it is given, so it gets a copy; closedir then
    // leaves the caller's folder open.
    const int copy = ::dup(folder);
    if (copy < 0)
        return;
    DIR *dir = ::fdopendir(copy);
    if (!dir) {
        ::close(copy);
        return;
    }
    ::rewinddir(dir);
    // The duplicate shares its read position with folder, which an earlier listing may have left
    // at the end. The rewinddir above makes each listing start again from the first entry.
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        struct stat st {
        };
        if (::fstatat(folder, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        const QString relative = prefix + QFile::decodeName(name);
        if (S_ISREG(st.st_mode)) {
            files.append(relative);
            bytes += st.st_size;
        } else if (S_ISDIR(st.st_mode)) {
            // O_NOFOLLOW keeps a folder that was swapped for a link after the fstatat from being
            // entered.
            const int sub
                = ::openat(folder, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub >= 0) {
                listFiles(sub, relative + QLatin1Char('/'), files, bytes);
                ::close(sub);
            }
        }
    }
    ::closedir(dir);
}

} // namespace

// Closes any descriptor this handle held before taking the other's. The self check keeps a
// self-move from closing the descriptor it would keep.
FolderHandle &FolderHandle::operator=(FolderHandle &&other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = other.release();
    }
    return *this;
}

FolderHandle::~FolderHandle()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

int FolderHandle::release()
{
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

QString diskFullText()
{
    return QStringLiteral("The disk is full.");
}

QString cannotWriteText()
{
    return QStringLiteral("The disk is full or the folder cannot be written.");
}

// Opens the download folder's parent by path, then the last name below it. A link there is
// followed only when it belongs to this process's user; otherwise openFolderBelow refuses links.
// With create, the parent path is made first and the last folder with mode 0700.
FolderHandle openDownloadFolder(const QString &downloadFolder, bool create, FolderProblem *problem)
{
    const QFileInfo info(QDir::cleanPath(downloadFolder));
    const QString parent = info.absolutePath();
    if (create && !QDir().mkpath(parent)) {
        setProblem(problem, { FolderProblem::Kind::Write, cannotWriteText() });
        return {};
    }
    FolderHandle base(::open(QFile::encodeName(parent).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!base.isOpen()) {
        setProblem(problem, problemFor(errno, QDir::toNativeSeparators(parent)));
        return {};
    }
    // A link the user made to keep the copies elsewhere is theirs to make; one of another account
    // (planted in a shared folder) is not followed.
    const QByteArray name = QFile::encodeName(info.fileName());
    struct stat st {
    };
    // Example: a Trawlix link the user made to another disk is opened through. The same link owned
    // by another uid goes to openFolderBelow, where O_NOFOLLOW gives ELOOP and so a Kind::Link
    // problem.
    if (::fstatat(base.fd(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)
        && st.st_uid == ::geteuid()) {
        FolderHandle own(::openat(base.fd(), name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!own.isOpen())
            setProblem(problem, problemFor(errno, QDir::toNativeSeparators(info.filePath())));
        return own;
    }
    return openFolderBelow(base.fd(), info.fileName(), create, QDir::toNativeSeparators(parent), problem);
}

// Walks relative one name at a time from a duplicate of base, opening each step with O_NOFOLLOW so
// no link on the way is followed. Empty parts from doubled or trailing slashes are skipped, and an
// empty relative returns the duplicate of base itself. shown plus the names reached so far names
// the step that failed.
FolderHandle openFolderBelow(
    int base, const QString &relative, bool create, const QString &shown, FolderProblem *problem)
{
    FolderHandle current(::dup(base));
    QString reached = shown;
    for (const QString &name : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        // ".." would climb out of base, so it is refused as EINVAL.
        if (name == QLatin1String("..")) {
            setProblem(problem, problemFor(EINVAL, reached));
            return {};
        }
        reached += QLatin1Char('/') + name;
        const QByteArray encoded = QFile::encodeName(name);
        // An existing entry is accepted here; the openat below decides whether it really is a
        // folder.
        if (create && ::mkdirat(current.fd(), encoded.constData(), 0700) != 0 && errno != EEXIST) {
            setProblem(problem, problemFor(errno, reached));
            return {};
        }
        FolderHandle next(
            ::openat(current.fd(), encoded.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.isOpen()) {
            setProblem(problem, problemFor(errno, reached));
            return {};
        }
        // Move-assigning closes the folder one level up, so only one descriptor is held at a time.
        current = std::move(next);
    }
    return current;
}

// Creates a new 0700 folder named prefix plus random characters below parent. mkdirat fails on any
// existing name, so the folder returned was made by this call. After 100 clashes it gives up with
// an EEXIST problem.
FolderHandle makeFreshFolder(int parent, const QString &prefix, QString *name, FolderProblem *problem)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString candidate = randomName(prefix);
        const QByteArray encoded = QFile::encodeName(candidate);
        if (::mkdirat(parent, encoded.constData(), 0700) != 0) {
            if (errno == EEXIST)
                continue;
            setProblem(problem, problemFor(errno, candidate));
            return {};
        }
        FolderHandle made(
            ::openat(parent, encoded.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!made.isOpen()) {
            setProblem(problem, problemFor(errno, candidate));
            return {};
        }
        if (name)
            *name = candidate;
        return made;
    }
    setProblem(problem, problemFor(EEXIST, prefix));
    return {};
}

QStringList filesBelow(int folder, qint64 *bytes)
{
    QStringList files;
    qint64 total = 0;
    listFiles(folder, QString(), files, total);
    if (bytes)
        *bytes = total;
    return files;
}

// Removes name below parent and everything in it without following links. A link or file is
// unlinked; a folder is emptied depth first and then removed. Failures are ignored, so part of the
// tree may remain.
void removeTree(int parent, const QString &name)
{
    const QByteArray encoded = QFile::encodeName(name);
    struct stat st {
    };
    if (::fstatat(parent, encoded.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    if (!S_ISDIR(st.st_mode)) {
        ::unlinkat(parent, encoded.constData(), 0);
        return;
    }
    const int sub = ::openat(parent, encoded.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub >= 0) {
        if (DIR *dir = ::fdopendir(sub)) {
            // Names are collected before any is removed, so the removals do not disturb the
            // readdir still in progress.
            QList<QByteArray> names;
            while (const dirent *entry = ::readdir(dir)) {
                const QByteArray child(entry->d_name);
                if (child != "." && child != "..")
                    names.append(child);
            }
            for (const QByteArray &child : std::as_const(names))
                removeTree(::dirfd(dir), QFile::decodeName(child));
            ::closedir(dir);
        } else {
            ::close(sub);
        }
    }
    ::unlinkat(parent, encoded.constData(), AT_REMOVEDIR);
}

// Reads the regular file at relative below base, following no link in its folders or at the file
// itself. ok is true only when the whole file was read, so an empty result with ok true means an
// empty file.
QByteArray readFileBelow(int base, const QString &relative, bool *ok)
{
    *ok = false;
    // For "a/b/page.html" folder is "a/b" and name is "page.html". For a bare name folder is
    // empty, and base itself is used.
    const QString folder = relative.section(QLatin1Char('/'), 0, -2);
    const QString name = relative.section(QLatin1Char('/'), -1);
    const FolderHandle parent = openFolderBelow(base, folder, false, QString(), nullptr);
    if (!parent.isOpen())
        return {};
    const int fd
        = ::openat(parent.fd(), QFile::encodeName(name).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray bytes;
    struct stat st {
    };
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                ::close(fd);
                return {};
            }
            if (n == 0)
                break;
            bytes.append(buffer, n);
        }
        *ok = true;
    }
    ::close(fd);
    return bytes;
}

PendingFile::PendingFile(PendingFile &&other) noexcept
    : m_folder(std::move(other.m_folder))
    , m_temporary(std::exchange(other.m_temporary, {}))
    , m_name(std::exchange(other.m_name, {}))
{ }

PendingFile::~PendingFile()
{
    drop();
}

// Writes bytes to a hidden temporary ".name.xxxx" beside relative, in a folder that must already
// exist. The target stays untouched until commit renames the temporary over it. A new write first
// drops any earlier uncommitted one.
bool PendingFile::write(
    int base, const QString &relative, const QByteArray &bytes, const QString &shown, FolderProblem *problem)
{
    drop();
    m_folder = openFolderBelow(base, relative.section(QLatin1Char('/'), 0, -2), false, shown, problem);
    if (!m_folder.isOpen())
        return false;
    m_name = QFile::encodeName(relative.section(QLatin1Char('/'), -1));
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray temporary = '.' + m_name + '.' + QFile::encodeName(randomName(QString()));
        // O_EXCL with O_NOFOLLOW refuses any existing name, including a planted link, so the
        // temporary is a file this call made.
        const int fd = ::openat(
            m_folder.fd(), temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            setProblem(problem, problemFor(errno, shown));
            m_folder = FolderHandle();
            return false;
        }
        m_temporary = temporary;
        const bool written = writeAll(fd, bytes);
        // close can report a deferred write error, so both results count.
        const bool closed = ::close(fd) == 0;
        if (!written || !closed) {
            setProblem(problem, { FolderProblem::Kind::Write, cannotWriteText() });
            drop();
            return false;
        }
        return true;
    }
    setProblem(problem, problemFor(EEXIST, shown));
    m_folder = FolderHandle();
    return false;
}

// renameat replaces the target in one step, so a reader sees either the old file or the whole new
// one. With nothing pending it returns true without touching the folder.
bool PendingFile::commit(FolderProblem *problem)
{
    if (m_temporary.isEmpty())
        return true;
    if (::renameat(m_folder.fd(), m_temporary.constData(), m_folder.fd(), m_name.constData()) != 0) {
        setProblem(problem, problemFor(errno, QFile::decodeName(m_name)));
        drop();
        return false;
    }
    m_temporary.clear();
    m_folder = FolderHandle();
    return true;
}

// The destructor calls this too, so a file never committed leaves no temporary behind.
void PendingFile::drop()
{
    if (!m_temporary.isEmpty() && m_folder.isOpen())
        ::unlinkat(m_folder.fd(), m_temporary.constData(), 0);
    m_temporary.clear();
    m_folder = FolderHandle();
}

// Bytes an unprivileged user may still write on the folder's file system: available blocks times
// fragment size. Returns -1 when the query fails.
qint64 freeBytes(int folder)
{
    struct statvfs st {
    };
    if (::fstatvfs(folder, &st) != 0)
        return -1;
    return qint64(st.f_bavail) * qint64(st.f_frsize);
}

// Also false when fstat fails.
bool ownedByUser(int folder)
{
    struct stat st {
    };
    return ::fstat(folder, &st) == 0 && st.st_uid == ::geteuid();
}

} // namespace downloader
