// The saved-search store: named copies of the current-search folder below the install folder.
#include "saved/savedsearchstore.h"

#include "platform/paths.h"
#include "saved/checkfile.h"
#include "saved/savedlog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Name of the current-search folder below Searches; a plain file with exactly this name is also
// skipped whenever a folder's files are copied.
const QString kResults = QStringLiteral("results");

// Strips spaces only, from both ends, so "  my search " gives "my search" and tabs stay.
QString trimmedBlanks(const QString &s)
{
    qsizetype from = 0;
    qsizetype to = s.size();
    while (from < to && s.at(from) == QLatin1Char(' '))
        ++from;
    while (to > from && s.at(to - 1) == QLatin1Char(' '))
        --to;
    return s.mid(from, to - from);
}

// Case-insensitive, so "Results" or "RESULTS" also names the current-search folder and can never
// be saved, listed or deleted as a saved search.
bool isResults(const QString &folderName)
{
    return folderName.compare(kResults, Qt::CaseInsensitive) == 0;
}

// Every file, hidden and system ones included, but no folders; a folder holding a subfolder
// therefore keeps it.
constexpr QDir::Filters kPlainFiles = QDir::Files | QDir::Hidden | QDir::System;

// Deletes the plain files of a folder, then the folder; a folder with subfolders stays.
bool removeFolder(const QString &path)
{
    const QDir dir(path);
    for (const QString &name : dir.entryList(kPlainFiles)) {
        if (!QFile::remove(dir.filePath(name)))
            qCDebug(lcSaved) << "cannot delete" << dir.filePath(name);
    }
    // rmdir succeeds only on an empty folder, so a file that could not be deleted, or any
    // subfolder, makes this return false while the folder stays.
    return QDir().rmdir(path);
}

// Folders the store works in while it saves or replaces; hidden, and never listed.
const QString kWorkPrefix = QStringLiteral(".trawlix-");

bool isWorkFolder(const QString &folderName)
{
    return folderName.startsWith(kWorkPrefix);
}

// A name for a new working folder below searches that nothing uses yet.
QString freeWorkPath(const QString &searches, const QString &kind)
{
    // Tries ".trawlix-save0", ".trawlix-save1" and so on until one is free; the symlink test also
    // rejects a dangling link, which exists() reports as absent.
    for (int n = 0;; ++n) {
        const QString path = searches + QLatin1Char('/') + kWorkPrefix + kind + QString::number(n);
        if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
            return path;
    }
}

bool hasSubfolders(const QString &path)
{
    // Hidden and system folders count too.
    return !QDir(path).entryList(QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty();
}

// Longest folder name, in bytes, that common file systems hold.
constexpr qsizetype kMaxNameBytes = 255;

} // namespace

// "  my search " becomes "my+search"; the result never holds a space.
QString folderNameFor(const QString &displayName)
{
    QString folder = trimmedBlanks(displayName);
    folder.replace(QLatin1Char(' '), QLatin1Char('+'));
    return folder;
}

// The reverse mapping: "my+search" becomes "my search".
QString displayNameFor(const QString &folderName)
{
    QString display = trimmedBlanks(folderName);
    display.replace(QLatin1Char('+'), QLatin1Char(' '));
    return display;
}

bool isValidFolderName(const QString &folderName)
{
    // Rejects empty names, "." and "..", any case of "results", control characters and the
    // characters Windows forbids in file names.
    if (folderName.isEmpty() || folderName == QLatin1String(".") || folderName == QLatin1String("..")
        || isResults(folderName))
        return false;
    for (const QChar c : folderName) {
        if (c.category() == QChar::Other_Control || QStringView(u"/\\<>:\"|?*").contains(c))
            return false;
    }
    return true;
}

bool isSavableFolderName(const QString &folderName)
{
    // The round trip rejects names that would reopen under another folder: "+x" gives the display
    // " x", which maps back to "x". The byte limit counts the name as the file system encodes it.
    return isValidFolderName(folderName) && !folderName.startsWith(QLatin1Char('.'))
        && folderNameFor(displayNameFor(folderName)) == folderName
        && QFile::encodeName(folderName).size() <= kMaxNameBytes;
}

QString openingNameFor(const QString &folderName)
{
    const QString display = displayNameFor(folderName);
    // A folder whose name does not survive that round trip, such as "+x", is offered by its folder
    // name as it stands.
    return folderNameFor(display) == folderName ? display : folderName;
}

QString saveResultMessage(SaveResult result)
{
    switch (result) {
    case SaveResult::Saved:
        return QStringLiteral("Search saved successfully.");
    case SaveResult::NothingToSave:
        return QStringLiteral("Nothing to save.");
    case SaveResult::InvalidName:
        return QStringLiteral("Invalid Search Name. Please enter a different name.");
    case SaveResult::Failed:
        return QString(kDiskFaultMessage);
    case SaveResult::Exists:
        // Exists gets no message here: the empty string.
        break;
    }
    return QString();
}

SavedSearchStore::SavedSearchStore(const QString &installDir)
    : m_installDir(installDir)
{ }

QString SavedSearchStore::resultsFolderPath() const
{
    return platform::dataPath(m_installDir, QStringLiteral("\\Searches\\results"));
}

QString SavedSearchStore::folderPath(const QString &name) const
{
    // Any case of "results" reaches the current-search folder; other invalid names give an empty
    // path, which the three path functions below pass on unchanged.
    const QString folder = folderNameFor(name);
    if (isResults(folder))
        return resultsFolderPath();
    if (!isValidFolderName(folder))
        return QString();
    return platform::dataPath(m_installDir, QStringLiteral("\\Searches\\") + folder);
}

QString SavedSearchStore::pagePath(const QString &name) const
{
    const QString folder = folderPath(name);
    return folder.isEmpty() ? folder : platform::realPath(folder + QStringLiteral("/results.htm"));
}

QString SavedSearchStore::checkFilePath(const QString &name) const
{
    const QString folder = folderPath(name);
    return folder.isEmpty() ? folder : platform::realPath(folder + QStringLiteral("/checks.tjc"));
}

QString SavedSearchStore::adImagePath(const QString &name) const
{
    const QString folder = folderPath(name);
    return folder.isEmpty() ? folder : platform::realPath(folder + QStringLiteral("/ad.gif"));
}

QString SavedSearchStore::searchesPath() const
{
    return platform::dataPath(m_installDir, QStringLiteral("\\Searches"));
}

QString SavedSearchStore::buildBeside(const QList<qint32> &checks) const
{
    // Built as a hidden sibling so that the final rename stays within Searches, and isWorkFolder
    // keeps it out of the listing meanwhile.
    const QString work = freeWorkPath(searchesPath(), QStringLiteral("save"));
    if (!QDir().mkdir(work)) {
        qCWarning(lcSaved) << "cannot create" << work;
        return QString();
    }
    bool ok = true;
    const QDir source(resultsFolderPath());
    for (const QString &file : source.entryList(kPlainFiles)) {
        // Only files: a pipe or a dangling link in the folder holds no part of the search.
        if (file == kResults || !QFileInfo(source.filePath(file)).isFile())
            continue;
        if (!QFile::copy(source.filePath(file), work + QLatin1Char('/') + file)) {
            qCWarning(lcSaved) << "cannot copy" << source.filePath(file) << "to" << work;
            ok = false;
            break;
        }
    }
    // Written after the copy, so it overwrites any checks.tjc taken from results; with no checks
    // nothing is written and a copied checks.tjc stays.
    ok = ok && writeCheckFile(work + QStringLiteral("/checks.tjc"), checks);
    if (!ok) {
        if (!QDir(work).removeRecursively())
            qCWarning(lcSaved) << "cannot remove" << work;
        return QString();
    }
    return work;
}

SaveResult SavedSearchStore::saveSearch(const QString &name, const QList<qint32> &checks)
{
    const QString folder = folderNameFor(name);
    // The name is checked after mapping, so "my search" is judged as "my+search".
    if (!isSavableFolderName(folder))
        return SaveResult::InvalidName;

    const QString target = platform::dataPath(m_installDir, QStringLiteral("\\Searches\\") + folder);
    const QFileInfo targetInfo(target);
    // isSymLink also catches a dangling link of that name, which exists() misses.
    if (targetInfo.exists() || targetInfo.isSymLink()) {
        // Only a saved search can be replaced; a file of that name (the launch shortcut) cannot.
        if (!targetInfo.isDir())
            return SaveResult::InvalidName;
        // Remembered for the replaceSavedSearch call that may follow; Exists saves nothing.
        m_pendingReplacePath = target;
        return SaveResult::Exists;
    }
    // Checked only after the name tests, so a bad or taken name is reported even when there is
    // nothing to save.
    if (!QFileInfo(resultsFolderPath()).isDir())
        return SaveResult::NothingToSave;

    // The current search keeps its files: a full disk cannot take them from it.
    const QString work = buildBeside(checks);
    if (work.isEmpty())
        return SaveResult::Failed;
    // The saved search appears under its name only as a finished folder, by this single rename.
    if (!QDir().rename(work, target)) {
        qCWarning(lcSaved) << "cannot rename" << work << "to" << target;
        if (!QDir(work).removeRecursively())
            qCWarning(lcSaved) << "cannot remove" << work;
        return SaveResult::Failed;
    }
    return SaveResult::Saved;
}

SaveResult SavedSearchStore::replaceSavedSearch(const QString &name, const QList<qint32> &checks)
{
    // The remembered path serves one call only: it is cleared before anything can fail.
    const QString old = m_pendingReplacePath;
    m_pendingReplacePath.clear();
    if (old.isEmpty() || !QFileInfo(old).isDir()) {
        // Nothing is pending or the old folder has vanished, so this is an ordinary save.
        const SaveResult result = saveSearch(name, checks);
        // Asking again what was just answered would go round in circles.
        if (result == SaveResult::Exists) {
            // saveSearch has just remembered a path again; clearing it keeps a later replace from
            // acting on it.
            m_pendingReplacePath.clear();
            return SaveResult::Failed;
        }
        return result;
    }

    const QString folder = folderNameFor(name);
    if (!isSavableFolderName(folder))
        return SaveResult::InvalidName;
    if (!QFileInfo(resultsFolderPath()).isDir())
        return SaveResult::NothingToSave;
    // A folder the user left inside the old one could not go with it: keep the old one whole.
    if (hasSubfolders(old)) {
        qCWarning(lcSaved) << "cannot replace" << old << "it holds a folder";
        return SaveResult::Failed;
    }

    // Built before the old folder is touched, so a failure here leaves the saved search as it was.
    const QString work = buildBeside(checks);
    if (work.isEmpty())
        return SaveResult::Failed;
    const auto dropWork = [&work] {
        if (!QDir(work).removeRecursively())
            qCWarning(lcSaved) << "cannot remove" << work;
    };
    const QString aside = freeWorkPath(searchesPath(), QStringLiteral("old"));
    // The old folder is moved out of the way first because the new name may be the same folder
    // name.
    if (!QDir().rename(old, aside)) {
        qCWarning(lcSaved) << "cannot move" << old << "aside";
        dropWork();
        return SaveResult::Failed;
    }
    // The name as typed now, unless another folder answers to it.
    const QString target = platform::dataPath(m_installDir, QStringLiteral("\\Searches\\") + folder);
    // With a changed name, an unrelated folder may already hold the target; then the old folder is
    // moved back and the work folder dropped.
    if (QFileInfo::exists(target) || !QDir().rename(work, target)) {
        qCWarning(lcSaved) << "cannot rename" << work << "to" << target;
        if (!QDir().rename(aside, old))
            qCWarning(lcSaved) << "cannot move" << aside << "back to" << old;
        dropWork();
        return SaveResult::Failed;
    }
    // The new search is already in place, so a replaced folder that cannot be removed is only
    // logged and the result is still Saved.
    if (!removeFolder(aside))
        qCWarning(lcSaved) << "cannot remove the replaced" << aside;
    return SaveResult::Saved;
}

QList<SavedSearchStore::Entry> SavedSearchStore::savedSearches() const
{
    // Hidden folders too: an earlier save may have made one from a name starting with ".".
    const QDir searches(searchesPath());
    QList<Entry> entries;
    for (const QString &folder :
        searches.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)) {
        // Skips "results", names with forbidden characters and unfinished work folders.
        if (!isValidFolderName(folder) || isWorkFolder(folder))
            continue;
        const QString display = displayNameFor(folder);
        // Before the first name that does not sort before it: equal names go first.
        qsizetype at = 0;
        // Orders by display name ignoring case; an entry goes before those that compare equal, so
        // of "Ab" and "ab" (listed in that order) "ab" ends up first.
        while (at < entries.size() && entries.at(at).displayName.compare(display, Qt::CaseInsensitive) < 0)
            ++at;
        entries.insert(at, { display, folder });
    }
    return entries;
}

QStringList SavedSearchStore::listSavedSearches() const
{
    QStringList names;
    for (const Entry &entry : savedSearches())
        names << entry.displayName;
    return names;
}

bool SavedSearchStore::deleteSavedSearch(const QString &name) const
{
    const QString folder = folderNameFor(name);
    // Any case of "results" fails here, so the current search cannot be deleted this way.
    if (!isValidFolderName(folder))
        return false;
    const QString path = platform::dataPath(m_installDir, QStringLiteral("\\Searches\\") + folder);
    if (!QFileInfo(path).isDir())
        return false;
    // A saved search holding a subfolder keeps it and the folder itself, and this returns false.
    return removeFolder(path);
}

void SavedSearchStore::copyToResults(const QString &name) const
{
    const QString folder = folderNameFor(name);
    if (!isValidFolderName(folder))
        return;
    const QDir source(platform::dataPath(m_installDir, QStringLiteral("\\Searches\\") + folder));
    const QDir destination(resultsFolderPath());
    // Emptying "results" for a saved search that is gone, or that has no page to show, would lose
    // the current search for nothing.
    if (!source.exists() || source.canonicalPath() == destination.canonicalPath()
        || !QFileInfo(platform::realPath(source.filePath(QStringLiteral("results.htm")))).isFile())
        return;

    for (const QString &file : destination.entryList(kPlainFiles)) {
        // A file that cannot be deleted stays, and QFile::copy does not overwrite an existing
        // file, so it keeps its old contents.
        if (!QFile::remove(destination.filePath(file)))
            qCDebug(lcSaved) << "cannot delete" << destination.filePath(file);
    }
    for (const QString &file : source.entryList(kPlainFiles)) {
        // Copy failures are only logged at debug level; the method reports nothing to its caller.
        if (file == kResults)
            continue;
        if (!QFile::copy(source.filePath(file), destination.filePath(file)))
            qCDebug(lcSaved) << "cannot copy" << source.filePath(file);
    }
}
