// The saved-search store: named copies of the current-search folder below the install folder.
#pragma once

#include <QLatin1String>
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

// A folder name a new save may take: a valid one that the list shows under a name leading back
// to it (no "+" at either end, no "." in front: such a folder is listed under another name or
// not at all) and that fits a file system's name length.
bool isSavableFolderName(const QString &folderName);

// The name that opens or deletes the saved search of a folder: its display name, or the folder
// name itself where the display name leads elsewhere (" x" for the folder "+x", saved before
// such names were refused).
QString openingNameFor(const QString &folderName);

// Outcome of a save, for the window to turn into its message or panel.
enum class SaveResult {
    Saved, // "Search saved successfully."
    Exists, // the name is taken: ask whether to replace it (pendingReplacePath() is set)
    InvalidName, // "Invalid Search Name. Please enter a different name."
    NothingToSave, // there is no current search on disk: "Nothing to save."
    Failed, // a file error (read-only store, full disk): nothing was saved or replaced
};

// The message of a save that a file error stopped.
inline constexpr QLatin1String kDiskFaultMessage { "The disk is full or the folder cannot be written." };

// The message-strip text of a save result; empty for Exists, which shows the replace panel.
QString saveResultMessage(SaveResult result);

class SavedSearchStore final
{
public:
    // installDir is the install folder; the store lives in its "Searches" folder.
    explicit SavedSearchStore(const QString &installDir);

    // Saves the current search under name: its files and the check file of checks (one flag per
    // grid row) are written into a new folder beside the saved ones, which takes the name only
    // when it is complete. The current search is left as it is; a failure leaves nothing behind.
    SaveResult saveSearch(const QString &name, const QList<qint32> &checks);

    // After the user confirmed: saves as above, then swaps the new folder for the one waiting to
    // be replaced. Until the swap the old saved search stays whole; after a failure it is intact.
    SaveResult replaceSavedSearch(const QString &name, const QList<qint32> &checks);

    // The folder a save found taken, until the replace is done or forgotten.
    QString pendingReplacePath() const { return m_pendingReplacePath; }
    void forgetPendingReplace() { m_pendingReplacePath.clear(); }

    // One saved search as the list shows it.
    struct Entry {
        QString displayName;
        QString folderName;
    };

    // The saved searches, ordered by display name without regard to case (equal names: the one
    // found later first). Empty when there is nothing to open or delete.
    QList<Entry> savedSearches() const;
    // Their display names, in the same order.
    QStringList listSavedSearches() const;

    // Deletes the files of a saved search and its folder (a folder that still holds subfolders
    // stays). False when the name does not name a saved search or something was left.
    bool deleteSavedSearch(const QString &name) const;

    // Makes a saved search the current one: the files of "results" are replaced by its files.
    // Single file errors are skipped; nothing happens when the saved search does not exist or
    // has no results page.
    void copyToResults(const QString &name) const;

    // Files of a saved search (or of the current search for "results"), for opening it.
    QString folderPath(const QString &name) const;
    QString pagePath(const QString &name) const;
    QString checkFilePath(const QString &name) const;
    QString adImagePath(const QString &name) const;
    QString resultsFolderPath() const;

private:
    QString searchesPath() const;
    // Fills a new working folder with the current search's files and the check file; its path,
    // or empty after a failure (which leaves no folder).
    QString buildBeside(const QList<qint32> &checks) const;

    QString m_installDir;
    QString m_pendingReplacePath;
};
