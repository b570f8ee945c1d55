// The saved-search store: named copies of the current-search folder below the install folder.
#include "saved/savedsearchstore.h"

#include "platform/paths.h"
#include "saved/checkfile.h"
#include "saved/savedlog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString kResults = QStringLiteral("results");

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

bool isResults(const QString &folderName)
{
    return folderName.compare(kResults, Qt::CaseInsensitive) == 0;
}

constexpr QDir::Filters kPlainFiles = QDir::Files | QDir::Hidden | QDir::System;

// Deletes the plain files of a folder, then the folder; a folder with subfolders stays.
bool removeFolder(const QString &path)
{
    const QDir dir(path);
    for (const QString &name : dir.entryList(kPlainFiles)) {
        if (!QFile::remove(dir.filePath(name)))
            qCDebug(lcSaved) << "cannot delete" << dir.filePath(name);
    }
    return QDir().rmdir(path);
}

} // namespace

QString folderNameFor(const QString &displayName)
{
    QString folder = trimmedBlanks(displayName);
    folder.replace(QLatin1Char(' '), QLatin1Char('+'));
    return folder;
}

QString displayNameFor(const QString &folderName)
{
    QString display = trimmedBlanks(folderName);
    display.replace(QLatin1Char('+'), QLatin1Char(' '));
    return display;
}

bool isValidFolderName(const QString &folderName)
{
    if (folderName.isEmpty() || folderName == QLatin1String(".") || folderName == QLatin1String("..")
        || isResults(folderName))
        return false;
    for (const QChar c : folderName) {
        if (c.category() == QChar::Other_Control || QStringView(u"/\\<>:\"|?*").contains(c))
            return false;
    }
    return true;
}

QString saveResultMessage(SaveResult result)
{
    switch (result) {
    case SaveResult::Saved:
        return QStringLiteral("Search saved successfully.");
    case SaveResult::NothingToSave:
        return QStringLiteral("Nothing to save.");
    case SaveResult::InvalidName:
    case SaveResult::Failed:
        return QStringLiteral("Invalid Search Name. Please enter a different name.");
    case SaveResult::Exists:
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

SaveResult SavedSearchStore::saveSearch(const QString &name, const QList<qint32> &checks)
{
    const QString folder = folderNameFor(name);
    if (!isValidFolderName(folder))
        return SaveResult::InvalidName;

    const QString source = resultsFolderPath();
    const QString target = platform::dataPath(m_installDir, QStringLiteral("\\Searches\\") + folder);
    const QFileInfo targetInfo(target);
    if (targetInfo.exists()) {
        // Only a saved search can be replaced; a file of that name (the launch shortcut) cannot.
        if (!targetInfo.isDir())
            return SaveResult::InvalidName;
        m_pendingReplacePath = target;
        return SaveResult::Exists;
    }
    if (!QFileInfo(source).isDir())
        return SaveResult::NothingToSave;

    // A rename hands the saved folder every current file at once.
    if (!QDir().rename(source, target)) {
        qCWarning(lcSaved) << "cannot rename" << source << "to" << target;
        return SaveResult::Failed;
    }
    if (!QDir().mkdir(source)) {
        // Without a "results" folder the next search could not store its page: undo the rename.
        qCWarning(lcSaved) << "cannot create" << source;
        if (!QDir().rename(target, source))
            qCWarning(lcSaved) << "cannot move" << target << "back to" << source;
        return SaveResult::Failed;
    }
    copyToResults(folder);
    // If this fails the saved folder keeps its files; the current search has its copies.
    if (!writeCheckFile(target + QStringLiteral("/checks.tjc"), checks))
        return SaveResult::Failed;
    return SaveResult::Saved;
}

SaveResult SavedSearchStore::replaceSavedSearch(const QString &name, const QList<qint32> &checks)
{
    const QString pending = m_pendingReplacePath;
    m_pendingReplacePath.clear();
    if (!pending.isEmpty() && !removeFolder(pending))
        qCWarning(lcSaved) << "cannot remove" << pending;
    const SaveResult result = saveSearch(name, checks);
    // The old folder could not be removed (a subfolder in it): say so rather than ask again.
    if (result == SaveResult::Exists) {
        m_pendingReplacePath.clear();
        return SaveResult::Failed;
    }
    return result;
}

QStringList SavedSearchStore::listSavedSearches() const
{
    const QDir searches(platform::dataPath(m_installDir, QStringLiteral("\\Searches")));
    QStringList names;
    for (const QString &folder : searches.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        if (!isValidFolderName(folder))
            continue;
        const QString display = displayNameFor(folder);
        // Before the first name that does not sort before it: equal names go first.
        qsizetype at = 0;
        while (at < names.size() && names.at(at).compare(display, Qt::CaseInsensitive) < 0)
            ++at;
        names.insert(at, display);
    }
    return names;
}

bool SavedSearchStore::deleteSavedSearch(const QString &name) const
{
    const QString folder = folderNameFor(name);
    if (!isValidFolderName(folder))
        return false;
    const QString path = platform::dataPath(m_installDir, QStringLiteral("\\Searches\\") + folder);
    if (!QFileInfo(path).isDir())
        return false;
    return removeFolder(path);
}

void SavedSearchStore::copyToResults(const QString &name) const
{
    const QString folder = folderNameFor(name);
    if (!isValidFolderName(folder))
        return;
    const QDir source(platform::dataPath(m_installDir, QStringLiteral("\\Searches\\") + folder));
    const QDir destination(resultsFolderPath());
    // Emptying "results" for a saved search that is gone would lose the current search for nothing.
    if (!source.exists() || source.canonicalPath() == destination.canonicalPath())
        return;

    for (const QString &file : destination.entryList(kPlainFiles)) {
        if (!QFile::remove(destination.filePath(file)))
            qCDebug(lcSaved) << "cannot delete" << destination.filePath(file);
    }
    for (const QString &file : source.entryList(kPlainFiles)) {
        if (file == kResults)
            continue;
        if (!QFile::copy(source.filePath(file), destination.filePath(file)))
            qCDebug(lcSaved) << "cannot copy" << source.filePath(file);
    }
}
