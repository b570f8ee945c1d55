// The user's address books.
#include "server/addressbooks.h"

#include "protocol/searchletters.h"
#include "server/sourcefiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QStandardPaths>
#include <sqlite3.h>

// The log category that readCardFolder's skip messages go to; it is declared here and defined
// elsewhere.
Q_DECLARE_LOGGING_CATEGORY(lcServer)

namespace server {

namespace {

// A card file larger than 4 MiB is skipped unread, and a folder yields at most 100,000 card files;
// together these bound what one book can load.
constexpr qint64 kMaxCardFile = 4 * 1024 * 1024;
constexpr int kMaxCardFiles = 100000;

// Turns a configuration value into a path. Surrounding matching quotes are removed, a leading ~ or
// ~/ becomes the home folder, and the result is cleaned, so a quoted "~/cards/" becomes home +
// "/cards". A ~ followed by anything but a slash is left as it stands.
QString expandHome(QString path, const QString &home)
{
    path = path.trimmed();
    if (path.size() >= 2 && (path.startsWith(u'"') || path.startsWith(u'\'')) && path.endsWith(path.at(0)))
        path = path.mid(1, path.size() - 2);
    if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/")))
        path = home + path.mid(1);
    return QDir::cleanPath(path);
}

// Gives empty text for a missing or unreadable file and for one over 1 MiB, so callers treat all
// of these like an empty configuration.
QString readSmallText(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() > 1024 * 1024)
        return {};
    return QString::fromUtf8(f.readAll());
}

// The .vcf files of a folder and of its collections one level down, links to elsewhere included
// only as files (never followed into folders, which could loop).
QStringList cardFiles(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, { QStringLiteral("*.vcf"), QStringLiteral("*.vcard") },
        QDir::Files | QDir::Readable, QDirIterator::Subdirectories);
    while (it.hasNext() && files.size() < kMaxCardFiles) {
        const QString path = it.next();
        // The depth below folder is the number of slashes: folder/a.vcf has none and
        // folder/work/b.vcf has one, and both are kept; folder/x/y/c.vcf has two and is left out.
        // The iterator still walks the deeper folders, and only kept files count toward the cap.
        const QString relative = path.mid(folder.size() + 1);
        if (relative.count(u'/') <= 1)
            files += path;
    }
    // Sorting makes the list, and so the order in which cards are read, independent of the order
    // in which the directory yields its entries.
    files.sort();
    return files;
}

// Gathers the documents of every card file. A file that cannot be opened or is too large adds one
// to skipped, and so does a file whose parse reports an error; the cards that the parse skipped
// inside a file are added on top.
ImportResult readCardFolder(const QString &folder)
{
    ImportResult all;
    all.kind = QString::fromLatin1(kAddressBookKind);
    // A missing folder is reported as an error rather than read as an empty book.
    if (!QFileInfo(folder).isDir()) {
        all.error = QStringLiteral("the folder does not exist");
        return all;
    }
    for (const QString &path : cardFiles(folder)) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxCardFile) {
            qCInfo(lcServer).noquote()
                << "address book: skipped" << path << "(unreadable or larger than 4 MB)";
            ++all.skipped;
            continue;
        }
        const ImportResult one = parseVCards(f.readAll());
        all.docs += one.docs;
        all.skipped += one.skipped + (one.error.isEmpty() ? 0 : 1);
    }
    return all;
}

// A NULL column gives a null QString; otherwise SQLite's byte count is used, so the text need not
// end at a zero byte.
QString columnText(sqlite3_stmt *s, int col)
{
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(s, col));
    return p ? QString::fromUtf8(p, sqlite3_column_bytes(s, col)) : QString();
}

// Parses the vcard column of every row of the contacts table as vCard text, reading from a private
// copy of the database.
ImportResult readEvolution(const QString &path)
{
    ImportResult r;
    r.kind = QString::fromLatin1(kAddressBookKind);
    CopiedDatabase copy(path);
    if (!copy.db()) {
        r.error = QStringLiteral("cannot read the address book database: %1").arg(copy.error());
        return r;
    }
    // The contacts sit in a table named after the book's folder, "folder_id" unless renamed.
    QString table = QStringLiteral("folder_id");
    sqlite3_stmt *s = nullptr;
    if (sqlite3_prepare_v2(copy.db(), "SELECT folder_id FROM folders LIMIT 1", -1, &s, nullptr) == SQLITE_OK
        && sqlite3_step(s) == SQLITE_ROW) {
        const QString named = columnText(s, 0);
        // The name is put into the SQL below inside double quotes, so it is taken only if it is 1
        // to 64 letters, digits and underscores; anything else keeps the default name.
        static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_]{1,64}$"));
        if (plain.match(named).hasMatch())
            table = named;
    }
    // Finalizing a null statement does nothing, so this line runs whether or not the prepare
    // succeeded.
    sqlite3_finalize(s);
    const QByteArray sql = "SELECT vcard FROM \"" + table.toLatin1() + "\"";
    if (sqlite3_prepare_v2(copy.db(), sql.constData(), -1, &s, nullptr) != SQLITE_OK) {
        r.error = QStringLiteral("not an address book database: %1")
                      .arg(QString::fromUtf8(sqlite3_errmsg(copy.db())));
        sqlite3_finalize(s);
        return r;
    }
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        const ImportResult one = parseVCards(columnText(s, 0).toUtf8());
        r.docs += one.docs;
        r.skipped += one.skipped + (one.error.isEmpty() ? 0 : 1);
    }
    // If the read stops part way, the documents already parsed are kept and the error is added.
    if (rc != SQLITE_DONE)
        r.error = QStringLiteral("cannot read the address book database: %1")
                      .arg(QString::fromUtf8(sqlite3_errmsg(copy.db())));
    sqlite3_finalize(s);
    return r;
}

// Thunderbird keeps a card as name/value properties; since version 102 with the whole vCard
// among them as "_vCard".
ImportResult readThunderbird(const QString &path)
{
    ImportResult r;
    r.kind = QString::fromLatin1(kAddressBookKind);
    CopiedDatabase copy(path);
    if (!copy.db()) {
        r.error = QStringLiteral("cannot read the address book database: %1").arg(copy.error());
        return r;
    }
    sqlite3_stmt *s = nullptr;
    // ORDER BY card puts all properties of one card in consecutive rows, and the grouping below
    // relies on that.
    if (sqlite3_prepare_v2(
            copy.db(), "SELECT card, name, value FROM properties ORDER BY card", -1, &s, nullptr)
        != SQLITE_OK) {
        r.error = QStringLiteral("not an address book database: %1")
                      .arg(QString::fromUtf8(sqlite3_errmsg(copy.db())));
        sqlite3_finalize(s);
        return r;
    }
    QString card;
    QHash<QString, QString> props;
    // Turns the properties gathered for the current card into documents and then clears them;
    // while no card has been seen it returns at once. The card's own vCard is used when it parses
    // to at least one document; otherwise a person is built from the separate fields.
    auto flush = [&]() {
        if (card.isEmpty())
            return;
        const QString vcard = props.value(QStringLiteral("_vCard"));
        ImportResult one;
        if (!vcard.isEmpty())
            one = parseVCards(vcard.toUtf8());
        if (one.docs.isEmpty()) {
            Document d;
            d.type = protocol::typeletter::People;
            d.lastName = props.value(QStringLiteral("LastName")).trimmed();
            d.firstName = props.value(QStringLiteral("FirstName")).trimmed();
            const QString display = props.value(QStringLiteral("DisplayName")).simplified();
            if (d.lastName.isEmpty() && !display.isEmpty())
                d.lastName = display.section(u' ', -1);
            d.email = props.value(QStringLiteral("PrimaryEmail")).trimmed();
            d.org = props.value(QStringLiteral("Company")).trimmed();
            // Home fields are used unless the home city is empty and a work city is given. With
            // HomeCity empty and WorkCity "Leeds", the code reads WorkCity, WorkState, WorkAddress
            // and the other Work fields.
            const QString prefix = props.value(QStringLiteral("HomeCity")).isEmpty()
                    && !props.value(QStringLiteral("WorkCity")).isEmpty()
                ? QStringLiteral("Work")
                : QStringLiteral("Home");
            d.city = props.value(prefix + QStringLiteral("City")).trimmed();
            d.state = props.value(prefix + QStringLiteral("State")).trimmed();
            QStringList addr;
            for (const QString &key : { QStringLiteral("Address"), QStringLiteral("Address2") })
                if (!props.value(prefix + key).trimmed().isEmpty())
                    addr += props.value(prefix + key).trimmed();
            // City, state and postcode go on one line; simplified() squeezes out empty parts and
            // extra spaces.
            const QString town
                = QStringList { d.city, d.state, props.value(prefix + QStringLiteral("ZipCode")).trimmed() }
                      .join(u' ')
                      .simplified();
            if (!town.isEmpty())
                addr += town;
            if (!props.value(prefix + QStringLiteral("Country")).trimmed().isEmpty())
                addr += props.value(prefix + QStringLiteral("Country")).trimmed();
            d.address = addr.join(u'\n');
            d.url = props.value(QStringLiteral("WebPage1")).trimmed();
            d.title
                = !display.isEmpty() ? display : QStringList { d.firstName, d.lastName }.join(u' ').trimmed();
            // A card that gets no last name by any route is counted as skipped, not indexed.
            if (d.lastName.isEmpty())
                ++r.skipped;
            else
                r.docs += d;
        } else {
            r.docs += one.docs;
        }
        props.clear();
    };
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        const QString c = columnText(s, 0);
        // A new card id closes the previous card, and the flush after the loop closes the last
        // one.
        if (c != card) {
            flush();
            card = c;
        }
        props.insert(columnText(s, 1), columnText(s, 2));
    }
    flush();
    if (rc != SQLITE_DONE)
        r.error = QStringLiteral("cannot read the address book database: %1")
                      .arg(QString::fromUtf8(sqlite3_errmsg(copy.db())));
    sqlite3_finalize(s);
    return r;
}

QString evolutionBookName(const QString &configHome, const QString &uid)
{
    // The built-in book has no source file, so it takes a fixed name.
    if (uid == QLatin1String("system"))
        return QStringLiteral("Personal");
    const QString text
        = readSmallText(configHome + QStringLiteral("/evolution/sources/") + uid + QStringLiteral(".source"));
    // MultilineOption lets ^ and $ match at each line of the key file. The first DisplayName line
    // wins, and without one the uid is shown.
    static const QRegularExpression display(
        QStringLiteral("^DisplayName=(.*)$"), QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = display.match(text);
    return m.hasMatch() ? m.captured(1).trimmed() : uid;
}

} // namespace

AddressBookPlaces AddressBookPlaces::fromEnvironment()
{
    AddressBookPlaces p;
    p.home = QDir::homePath();
    p.configHome = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    p.dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return p;
}

// Scans khard's configuration line by line. A line [addressbooks] opens the books section, any
// other single-bracket section closes it, and [[name]] names the book whose path = line follows. A
// path line counts only inside the books section and after a book name.
QList<QPair<QString, QString>> khardFolders(const QString &configText, const QString &home)
{
    QList<QPair<QString, QString>> out;
    bool inBooks = false;
    QString book;
    for (const QString &raw : configText.split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        // This is tested before the single-bracket case, which "[[family]]" would also match.
        if (line.startsWith(QLatin1String("[[")) && line.endsWith(QLatin1String("]]"))) {
            book = line.mid(2, line.size() - 4).trimmed();
            continue;
        }
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            inBooks = line.mid(1, line.size() - 2).trimmed() == QLatin1String("addressbooks");
            book.clear();
            continue;
        }
        if (!inBooks || book.isEmpty())
            continue;
        const qsizetype eq = line.indexOf(u'=');
        if (eq > 0 && line.left(eq).trimmed() == QLatin1String("path"))
            out += { book, expandHome(line.mid(eq + 1), home) };
    }
    return out;
}

// Collects key = value lines for each section. At the start of the next section, and at the end of
// the text, it keeps a "[storage name]" section whose type is filesystem, whose fileext is .vcf in
// any case, and whose path is not empty. Values are compared after expandHome removes their
// quotes, so type = "filesystem" matches.
QList<QPair<QString, QString>> vdirsyncerFolders(const QString &configText, const QString &home)
{
    QList<QPair<QString, QString>> out;
    QString storage;
    QHash<QString, QString> values;
    auto flush = [&]() {
        auto unquote = [&](const QString &v) { return expandHome(v, home); };
        if (!storage.isEmpty() && unquote(values.value(QStringLiteral("type"))) == QLatin1String("filesystem")
            && unquote(values.value(QStringLiteral("fileext")))
                    .compare(QLatin1String(".vcf"), Qt::CaseInsensitive)
                == 0
            && !values.value(QStringLiteral("path")).isEmpty())
            out += { storage, unquote(values.value(QStringLiteral("path"))) };
        values.clear();
        // Clearing storage here means the keys of a following non-storage section, such as [pair
        // ...], are never taken.
        storage.clear();
    };
    for (const QString &raw : configText.split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            flush();
            const QString section = line.mid(1, line.size() - 2).simplified();
            // simplified() collapses runs of spaces, so "[storage   contacts]" gives the name
            // "contacts".
            if (section.startsWith(QLatin1String("storage ")))
                storage = section.mid(8).trimmed();
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (eq > 0)
            values.insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
    }
    flush();
    return out;
}

// Looks in a fixed order: the KDE contacts folder, khard's books, vdirsyncer's storages,
// Evolution's books, then each Thunderbird profile's databases.
QList<AddressBook> findAddressBooks(const AddressBookPlaces &places)
{
    QList<AddressBook> books;
    QStringList seen;
    auto addFolder = [&](const QString &name, const QString &folder) {
        // Folders are compared by canonical path, so a folder named by two programs is listed
        // once, under the name found first. A path that does not exist gives an empty canonical
        // path and is dropped.
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        if (canonical.isEmpty() || !QFileInfo(canonical).isDir() || seen.contains(canonical))
            return;
        seen += canonical;
        books += AddressBook { AddressBook::Kind::VCardFolder, name, canonical };
    };
    addFolder(QStringLiteral("KDE contacts"), places.dataHome + QStringLiteral("/contacts"));
    for (const auto &[name, folder] :
        khardFolders(readSmallText(places.configHome + QStringLiteral("/khard/khard.conf")), places.home))
        addFolder(QStringLiteral("khard: ") + name, folder);
    QString vdir = readSmallText(places.configHome + QStringLiteral("/vdirsyncer/config"));
    // The older location is read only when the file in the configuration home yields no text.
    if (vdir.isEmpty())
        vdir = readSmallText(places.home + QStringLiteral("/.vdirsyncer/config"));
    for (const auto &[name, folder] : vdirsyncerFolders(vdir, places.home))
        addFolder(QStringLiteral("vdirsyncer: ") + name, folder);

    const QDir evolution(places.dataHome + QStringLiteral("/evolution/addressbook"));
    for (const QString &uid : evolution.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString db = evolution.filePath(uid + QStringLiteral("/contacts.db"));
        // A database must be a regular file in place, not a link.
        if (QFileInfo(db).isFile() && !QFileInfo(db).isSymLink())
            books += AddressBook { AddressBook::Kind::Evolution,
                QStringLiteral("Evolution: ") + evolutionBookName(places.configHome, uid), db };
    }

    const QString tbRoot = places.home + QStringLiteral("/.thunderbird");
    for (const MozillaProfile &profile : mozillaProfiles(tbRoot)) {
        const QString &name = profile.name;
        const QString &path = profile.path;
        const QDir dir(profile.dir);
        for (const QString &file :
            dir.entryList({ QStringLiteral("abook*.sqlite"), QStringLiteral("history.sqlite") }, QDir::Files,
                QDir::Name)) {
            // Two file names get readable names; any other abook*.sqlite is shown by its file
            // name.
            const QString book = file == QLatin1String("abook.sqlite")
                ? QStringLiteral("Personal Address Book")
                : file == QLatin1String("history.sqlite") ? QStringLiteral("Collected Addresses")
                                                          : file;
            // A profile without a name is labelled by its path.
            books += AddressBook { AddressBook::Kind::Thunderbird,
                QStringLiteral("Thunderbird, %1 profile: %2").arg(name.isEmpty() ? path : name, book),
                dir.filePath(file) };
        }
    }
    return books;
}

QString addressBookSourceName(const AddressBook &book)
{
    return QStringLiteral("people:") + book.path;
}

QByteArray addressBookFingerprint(const AddressBook &book)
{
    // A folder book changes with any of its card files; a database book changes with the database
    // or its write-ahead log.
    if (book.kind == AddressBook::Kind::VCardFolder)
        return filesFingerprint(cardFiles(book.path));
    return filesFingerprint({ book.path, book.path + QStringLiteral("-wal") });
}

ImportResult readAddressBook(const AddressBook &book)
{
    switch (book.kind) {
    case AddressBook::Kind::VCardFolder:
        return readCardFolder(book.path);
    case AddressBook::Kind::Evolution:
        return readEvolution(book.path);
    case AddressBook::Kind::Thunderbird:
        return readThunderbird(book.path);
    }
    // Reached only for a kind value outside the enumeration, and gives an empty result.
    return {};
}

} // namespace server
