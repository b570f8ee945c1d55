// The user's address books, found where the mail and contact programs keep them, read without
// ever writing to them: vCard folders (KDE, khard, vdirsyncer), Evolution, Thunderbird.
#pragma once

#include "server/importers.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace server {

struct AddressBook {
    enum class Kind { VCardFolder, Evolution, Thunderbird };
    Kind kind = Kind::VCardFolder;
    QString name; // as the Sources page shows it: "khard: family", "Evolution: Personal"
    QString path; // the folder, or the database file
};

// Where to look; passed in so that tests can point elsewhere.
struct AddressBookPlaces {
    QString home;
    QString configHome; // $XDG_CONFIG_HOME
    QString dataHome; // $XDG_DATA_HOME
    static AddressBookPlaces fromEnvironment();
};

QList<AddressBook> findAddressBooks(const AddressBookPlaces &places);

// The index source name of one book.
QString addressBookSourceName(const AddressBook &book);
inline constexpr char kAddressBookKind[] = "people";

// Changes whenever the book's files change (names, sizes, times), so a changed book is read again.
QByteArray addressBookFingerprint(const AddressBook &book);

// The book's people documents. A database is read from a private copy taken with its write-ahead
// log, so a running mail program is neither disturbed nor missed.
ImportResult readAddressBook(const AddressBook &book);

// The folders khard's configuration names ([addressbooks] / [[name]] / path = ...).
QList<QPair<QString, QString>> khardFolders(const QString &configText, const QString &home);
// The folders of vdirsyncer's filesystem storages that hold vCards.
QList<QPair<QString, QString>> vdirsyncerFolders(const QString &configText, const QString &home);

} // namespace server
