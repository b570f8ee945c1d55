// The saved-search store: named copies of the current-search folder below the install folder.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Folder name of a name the user typed: blanks trimmed, each blank stored as "+".
QString folderNameFor(const QString &displayName);

// The name shown for a folder: blanks trimmed, each "+" shown as a blank.
QString displayNameFor(const QString &folderName);

// A folder name the store accepts: not empty, not "results" in any case, not "." or "..", and
// none of / \ < > : " | ? * or a control character, on every system alike, so that a name can
// neither leave the store nor make a folder that another system could not hold.
bool isValidFolderName(const QString &folderName);

// Outcome of a save, for the window to turn into its message or panel.
enum class SaveResult {
    Saved, // "Search saved successfully."
    Exists, // the name is taken: ask whether to replace it (pendingReplacePath() is set)
    InvalidName, // "Invalid Search Name. Please enter a different name."
    NothingToSave, // there is no current search on disk: "Nothing to save."
    Failed, // a file error (read-only store, full disk); shown as an invalid name
};

// The message-strip text of a save result; empty for Exists, which shows the replace panel.
QString saveResultMessage(SaveResult result);

class SavedSearchStore final
{
public:
    // installDir is the install folder; the store lives in its "Searches" folder.
    explicit SavedSearchStore(const QString &installDir);

    // Saves the current search under name: the "results" folder becomes the saved folder, a new
    // "results" receives a copy of its files, and checks (one flag per grid row) go into its
    // check file. Nothing on disk changes unless the rename succeeds.
    SaveResult saveSearch(const QString &name, const QList<qint32> &checks);

    // After the user confirmed: deletes the saved search waiting to be replaced, then saves again.
    SaveResult replaceSavedSearch(const QString &name, const QList<qint32> &checks);

    // The folder a save found taken, until the replace is done or forgotten.
    QString pendingReplacePath() const { return m_pendingReplacePath; }
    void forgetPendingReplace() { m_pendingReplacePath.clear(); }

    // Display names of the saved searches, ordered without regard to case (equal names: the one
    // found later first). Empty when there is nothing to open or delete.
    QStringList listSavedSearches() const;

    // Deletes the files of a saved search and its folder (a folder that still holds subfolders
    // stays). False when the name does not name a saved search or something was left.
    bool deleteSavedSearch(const QString &name) const;

    // Makes a saved search the current one: the files of "results" are replaced by its files.
    // Single file errors are skipped; nothing happens when the saved search does not exist.
    void copyToResults(const QString &name) const;

    // Files of a saved search (or of the current search for "results"), for opening it.
    QString folderPath(const QString &name) const;
    QString pagePath(const QString &name) const;
    QString checkFilePath(const QString &name) const;
    QString adImagePath(const QString &name) const;
    QString resultsFolderPath() const;

private:
    QString m_installDir;
    QString m_pendingReplacePath;
};
