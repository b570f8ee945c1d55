// The user's address books: where they are found, how each kind is read without writing to it,
// and people searches answering from them.
#include "server/addressbooks.h"
#include "userfiles.h"
#include "server/searchindex.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <sqlite3.h>

using namespace server;

namespace {

// A vCard 3.0 with CRLF line ends; the street is fixed and the city sits in the locality slot of
// ADR.
QByteArray card(
    const QByteArray &last, const QByteArray &first, const QByteArray &email, const QByteArray &city)
{
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nN:" + last + ";" + first + ";;;\r\nFN:" + first + " " + last
        + "\r\nEMAIL;TYPE=INTERNET:" + email + "\r\nADR;TYPE=HOME:;;1 Quay Street;" + city
        + ";;;\r\nEND:VCARD\r\n";
}

// Runs statements on a database kept open by the caller; false with the reason printed.
bool exec(sqlite3 *db, const char *sql)
{
    // sqlite3_exec runs every ';'-separated statement in turn and stops at the first error; err is
    // then allocated by SQLite and must be freed with sqlite3_free.
    char *err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) == SQLITE_OK)
        return true;
    qWarning("%s", err);
    sqlite3_free(err);
    return false;
}

// A Thunderbird address book as the mail program leaves it while it runs: in WAL mode, the last
// changes still in the log.
sqlite3 *thunderbirdBook(const QString &path)
{
    // The open handle is returned and the caller must close it. While it stays open the log is not
    // folded back, because SQLite checkpoints and removes the WAL file only when the last
    // connection closes.
    sqlite3 *db = nullptr;
    if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK)
        return nullptr;
    // wal_autocheckpoint=0 keeps every insert in the -wal file. Contact c1 exists only as separate
    // property rows, and c2 mostly as one _vCard blob, so a reader has to handle both forms. The
    // doubled quote is SQL's escape for an apostrophe.
    const bool ok
        = exec(db,
              "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"
              "CREATE TABLE properties (card TEXT, name TEXT, value TEXT);"
              "CREATE TABLE lists (uid TEXT PRIMARY KEY, name TEXT, nickName TEXT, description TEXT);"
              "CREATE TABLE list_cards (list TEXT, card TEXT, PRIMARY KEY(list, card));"
              "INSERT INTO properties VALUES"
              " ('c1','FirstName','Ada'),('c1','LastName','Lovelace'),('c1','DisplayName','Ada Lovelace'),"
              " ('c1','PrimaryEmail','ada@example.org'),('c1','HomeCity','London'),"
              " ('c1','HomeAddress','12 St James''s Square');")
        && exec(db,
            "INSERT INTO properties VALUES "
            "('c2','_vCard','BEGIN:VCARD\r\nVERSION:4.0\r\nN:Hopper;Grace;;;\r\n"
            "FN:Grace Hopper\r\nEMAIL:grace@example.org\r\nADR:;;;Arlington;VA;;\r\nEND:VCARD\r\n'),"
            " ('c2','PrimaryEmail','grace@example.org');");
    // On a failed setup the handle is closed here, so null is the only result a caller has to
    // check.
    if (!ok) {
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

// An evolution-data-server book's contacts.db: the "folders" table and the contacts table named
// after the folder, each row with its whole vCard.
bool evolutionBook(const QString &path)
{
    // sqlite3_open makes the file but not its folders, so the path is created first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    sqlite3 *db = nullptr;
    if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK)
        return false;
    // The card is pasted into an SQL literal; it works because card() puts no single quote in the
    // text.
    const QByteArray insert
        = "INSERT INTO folder_id (uid, Rev, file_as, vcard) VALUES ('pas-id-1', '1', 'Curie, Marie', '"
        + card("Curie", "Marie", "marie@example.org", "Paris") + "');";
    // The contacts table is named folder_id, matching the folder_id value in the folders row that
    // points to it.
    const bool ok = exec(db,
                        "PRAGMA journal_mode=WAL;"
                        "CREATE TABLE keys (key TEXT PRIMARY KEY, value TEXT, folder_id TEXT);"
                        "CREATE TABLE folders (folder_id TEXT PRIMARY KEY, version INTEGER, multivalues TEXT,"
                        " lc_collate TEXT, countrycode VARCHAR(2));"
                        "INSERT INTO folders VALUES ('folder_id', 12, 'email;UNIQUE', 'en_US.UTF-8', 'US');"
                        "CREATE TABLE folder_id (uid TEXT PRIMARY KEY, Rev TEXT, file_as TEXT, vcard TEXT, "
                        "bdata TEXT);")
        && exec(db, insert.constData());
    // Closed right away, unlike thunderbirdBook, so no writer is live while this book is read.
    sqlite3_close(db);
    return ok;
}

// The contents plus the modification time in milliseconds; if the bytes or the timestamp change
// between two calls, the file was touched. Empty when the file cannot be opened.
QByteArray fileState(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll() + QByteArray::number(QFileInfo(path).lastModified().toMSecsSinceEpoch());
}

// Sorted, so comparisons do not depend on the order the reader returns cards.
QStringList lastNames(const ImportResult &r)
{
    QStringList names;
    for (const Document &d : r.docs)
        names += d.lastName;
    names.sort();
    return names;
}

} // namespace

// Each slot builds its own books in a temporary folder; only khardAddsAContact runs an outside
// program, and it skips itself when that program is absent.
class TestAddressBooks : public QObject
{
    Q_OBJECT

private slots:
    void configFiles();
    void found();
    void vcardFolder();
    void thunderbirdWhileRunning();
    void evolution();
    void damagedDatabase();
    void peopleSearches();
    void khardAddsAContact();
};

void TestAddressBooks::configFiles()
{
    const auto khard = khardFolders(
        QStringLiteral("[general]\ndebug = no\n[addressbooks]\n[[family]]\npath = ~/.contacts/family/\n"
                       "[[work]]\n  path = /srv/cards\n[contact table]\npath = /not/a/book\n"),
        QStringLiteral("/home/u"));
    // Only the sections under [addressbooks] count: the path under [contact table] is ignored, the
    // indented "  path" line is still read, "~" becomes the home folder and the trailing slash is
    // dropped.
    QCOMPARE(khard.size(), 2);
    QCOMPARE(khard.at(0), qMakePair(QStringLiteral("family"), QStringLiteral("/home/u/.contacts/family")));
    QCOMPARE(khard.at(1), qMakePair(QStringLiteral("work"), QStringLiteral("/srv/cards")));

    const auto vdir = vdirsyncerFolders(
        QStringLiteral("[general]\nstatus_path = \"~/.vdirsyncer/status/\"\n"
                       "[storage contacts_local]\ntype = \"filesystem\"\npath = \"~/.contacts/\"\n"
                       "fileext = \".vcf\"\n[storage cal_local]\ntype = \"filesystem\"\n"
                       "path = \"~/.calendars/\"\nfileext = \".ics\"\n"
                       "[storage contacts_remote]\ntype = \"carddav\"\nurl = \"https://x/\"\n"),
        QStringLiteral("/home/u"));
    // Only the filesystem storage with the ".vcf" extension is kept; the ".ics" storage and the
    // remote one are left out, and the quotes are stripped.
    QCOMPARE(vdir.size(), 1);
    QCOMPARE(vdir.at(0), qMakePair(QStringLiteral("contacts_local"), QStringLiteral("/home/u/.contacts")));
}

void TestAddressBooks::found()
{
    QTemporaryDir home;
    AddressBookPlaces places { home.path(), home.filePath(QStringLiteral(".config")),
        home.filePath(QStringLiteral(".local/share")) };
    // With nothing laid out yet, the lookup finds no books at all.
    QVERIFY(findAddressBooks(places).isEmpty());

    QVERIFY(writeFile(
        places.dataHome + QStringLiteral("/contacts/a.vcf"), card("Able", "Ann", "a@example.org", "Oslo")));
    QVERIFY(writeFile(places.configHome + QStringLiteral("/khard/khard.conf"),
        "[addressbooks]\n[[family]]\npath = ~/.contacts/family/\n"));
    QVERIFY(writeFile(home.filePath(QStringLiteral(".contacts/family/b.vcf")),
        card("Baker", "Bo", "b@example.org", "Bergen")));
    QVERIFY(writeFile(places.configHome + QStringLiteral("/vdirsyncer/config"),
        "[storage local]\ntype = \"filesystem\"\npath = \"~/.contacts/\"\nfileext = \".vcf\"\n"));
    QVERIFY(evolutionBook(places.dataHome + QStringLiteral("/evolution/addressbook/1a2b/contacts.db")));
    QVERIFY(writeFile(places.configHome + QStringLiteral("/evolution/sources/1a2b.source"),
        "[Data Source]\nDisplayName=Friends\nEnabled=true\n"));
    QVERIFY(writeFile(home.filePath(QStringLiteral(".thunderbird/profiles.ini")),
        "[General]\nStartWithLastProfile=1\n\n[Profile0]\nName=default-release\nIsRelative=1\n"
        "Path=abcd.default-release\nDefault=1\n"));
    QVERIFY(QDir().mkpath(home.filePath(QStringLiteral(".thunderbird/abcd.default-release"))));
    // The handle stays open through findAddressBooks, so the book is found while its log is still
    // unmerged.
    sqlite3 *tb
        = thunderbirdBook(home.filePath(QStringLiteral(".thunderbird/abcd.default-release/abook.sqlite")));
    QVERIFY(tb);
    const QList<AddressBook> books = findAddressBooks(places);
    sqlite3_close(tb);
    QStringList names;
    for (const AddressBook &b : books)
        names += b.name;
    // The expected order is one book per kind, in this order, whatever order the files were
    // written in.
    QCOMPARE(names,
        QStringList({ QStringLiteral("KDE contacts"), QStringLiteral("khard: family"),
            QStringLiteral("vdirsyncer: local"), QStringLiteral("Evolution: Friends"),
            QStringLiteral("Thunderbird, default-release profile: Personal Address Book") }));
    // vdirsyncer's folder holds khard's: both are read, each card once per book.
    QCOMPARE(lastNames(readAddressBook(books.at(2))), QStringList { QStringLiteral("Baker") });
}

void TestAddressBooks::vcardFolder()
{
    QTemporaryDir dir;
    const AddressBook book { AddressBook::Kind::VCardFolder, QStringLiteral("KDE contacts"), dir.path() };
    QVERIFY(writeFile(dir.filePath(QStringLiteral("a.vcf")), card("Able", "Ann", "a@example.org", "Oslo")));
    QVERIFY(writeFile(
        dir.filePath(QStringLiteral("collection/b.vcf")), card("Baker", "Bo", "b@example.org", "Bergen")));
    // Twelve bytes with no vCard in them; this file alone makes up the one skipped entry.
    QVERIFY(writeFile(dir.filePath(QStringLiteral("broken.vcf")), QByteArray("\0\xff\xfe garbage", 12)));
    // A card saved in a file with the wrong extension is neither read nor counted as skipped.
    QVERIFY(writeFile(dir.filePath(QStringLiteral("notes.txt")), card("Nobody", "No", "n@example.org", "X")));
    const QByteArray before = addressBookFingerprint(book);
    ImportResult r = readAddressBook(book);
    QVERIFY(r.error.isEmpty());
    QCOMPARE(lastNames(r), QStringList({ QStringLiteral("Able"), QStringLiteral("Baker") }));
    QCOMPARE(r.skipped, 1);

    QVERIFY(
        writeFile(dir.filePath(QStringLiteral("c.vcf")), card("Carter", "Cy", "c@example.org", "Tromsø")));
    // Adding a file must change the fingerprint, so a caller can tell the book needs reading
    // again.
    QVERIFY(addressBookFingerprint(book) != before);
    r = readAddressBook(book);
    QCOMPARE(r.docs.size(), 3);
    // A folder that does not exist gives an error rather than an empty book.
    QVERIFY(
        !readAddressBook({ AddressBook::Kind::VCardFolder, QString(), dir.filePath(QStringLiteral("gone")) })
             .error.isEmpty());
}

void TestAddressBooks::thunderbirdWhileRunning()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("abook.sqlite"));
    sqlite3 *running = thunderbirdBook(path);
    QVERIFY(running);
    // A non-empty log shows the contacts are still in the -wal file, so the reader has to see
    // through the log.
    QVERIFY(QFileInfo(path + QStringLiteral("-wal")).size() > 0);
    const QByteArray main = fileState(path);
    const QByteArray wal = fileState(path + QStringLiteral("-wal"));
    const ImportResult r = readAddressBook({ AddressBook::Kind::Thunderbird, QString(), path });
    QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
    QCOMPARE(lastNames(r), QStringList({ QStringLiteral("Hopper"), QStringLiteral("Lovelace") }));
    // Ada's document is picked out by last name, since the reader gives no fixed order.
    const Document &ada = r.docs.at(0).lastName == QLatin1String("Lovelace") ? r.docs.at(0) : r.docs.at(1);
    QCOMPARE(ada.email, QStringLiteral("ada@example.org"));
    QCOMPARE(ada.city, QStringLiteral("London"));
    QCOMPARE(ada.title, QStringLiteral("Ada Lovelace"));
    // The mail program's files are as it left them.
    QCOMPARE(fileState(path), main);
    QCOMPARE(fileState(path + QStringLiteral("-wal")), wal);
    // The live handle writes a third contact with only a last name and an email; a fresh read must
    // include it without reopening anything on the writer's side.
    QVERIFY(exec(running,
        "INSERT INTO properties VALUES "
        "('c3','LastName','Turing'),('c3','PrimaryEmail','alan@example.org');"));
    QCOMPARE(readAddressBook({ AddressBook::Kind::Thunderbird, QString(), path }).docs.size(), 3);
    sqlite3_close(running);
}

void TestAddressBooks::evolution()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("system/contacts.db"));
    QVERIFY(evolutionBook(path));
    const ImportResult r = readAddressBook({ AddressBook::Kind::Evolution, QString(), path });
    QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
    QCOMPARE(lastNames(r), QStringList { QStringLiteral("Curie") });
    // The city comes from the ADR line of the stored vCard.
    QCOMPARE(r.docs.first().city, QStringLiteral("Paris"));
}

void TestAddressBooks::damagedDatabase()
{
    QTemporaryDir dir;
    const QString garbage = dir.filePath(QStringLiteral("abook.sqlite"));
    // 8 KiB of one repeated byte, which has no SQLite header; both database kinds must report an
    // error and return no documents.
    QVERIFY(writeFile(garbage, QByteArray(8192, '\x5a')));
    for (const auto kind : { AddressBook::Kind::Thunderbird, AddressBook::Kind::Evolution }) {
        const ImportResult r = readAddressBook({ kind, QString(), garbage });
        QVERIFY(!r.error.isEmpty());
        QVERIFY(r.docs.isEmpty());
    }
    // A missing database file is an error too, not a new empty book.
    QVERIFY(!readAddressBook(
        { AddressBook::Kind::Thunderbird, QString(), dir.filePath(QStringLiteral("none.sqlite")) })
                 .error.isEmpty());
}

void TestAddressBooks::peopleSearches()
{
    QTemporaryDir dir;
    QVERIFY(writeFile(
        dir.filePath(QStringLiteral("cards/a.vcf")), card("Able", "Ann", "ann@example.org", "Oslo")));
    QString error;
    auto index
        = SearchIndex::open(dir.filePath(QStringLiteral("i.sqlite")), SearchIndex::Mode::ReadWrite, &error);
    QVERIFY(index);
    const AddressBook book { AddressBook::Kind::VCardFolder, QStringLiteral("KDE contacts"),
        dir.filePath(QStringLiteral("cards")) };
    const ImportResult r = readAddressBook(book);
    // The book is stored under addressBookSourceName, with the address-book kind, replacing
    // whatever that source held before.
    QVERIFY(index->replaceSource(
        addressBookSourceName(book), QString::fromLatin1(kAddressBookKind), r.docs, {}, &error));
    SearchQuery byName;
    byName.type = "p";
    // Given in lower case, yet it finds the card filed as "Able", so the last-name match ignores
    // case.
    byName.lastName = QStringLiteral("able");
    SearchOutcome out = index->search(byName, 10);
    QCOMPARE(out.results.size(), 1);
    // The result links to the card's email address as a mailto URL.
    QCOMPARE(out.results.first().url, QStringLiteral("mailto:ann@example.org"));
    SearchQuery postal = byName;
    postal.operand = "s";
    // The same query with an operand and a city: Oslo matches the card's city, and Bergen, a city
    // no card holds, finds nothing.
    postal.city = QStringLiteral("Oslo");
    QCOMPARE(index->search(postal, 10).results.size(), 1);
    postal.city = QStringLiteral("Bergen");
    QCOMPARE(index->search(postal, 10).results.size(), 0);
}

void TestAddressBooks::khardAddsAContact()
{
    const QString khard = QStandardPaths::findExecutable(QStringLiteral("khard"));
    if (khard.isEmpty())
        QSKIP("khard is not installed (tools/setup.sh installs it)");
    QTemporaryDir home;
    const QString config = home.filePath(QStringLiteral(".config"));
    // The editor settings point at /bin/false, so any attempt to open an editor makes the tool
    // exit with an error instead of waiting.
    QVERIFY(writeFile(config + QStringLiteral("/khard/khard.conf"),
        "[addressbooks]\n[[family]]\npath = ~/contacts/family/\n[general]\ndefault_action = list\n"
        "editor = /bin/false\nmerge_editor = /bin/false\n[contact table]\n[vcard]\n"));
    QDir().mkpath(home.filePath(QStringLiteral("contacts/family")));
    AddressBookPlaces places { home.path(), config, home.filePath(QStringLiteral(".local/share")) };
    const QList<AddressBook> books = findAddressBooks(places);
    QCOMPARE(books.size(), 1);
    const QByteArray before = addressBookFingerprint(books.first());

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // HOME and XDG_CONFIG_HOME point the tool at the temporary config, so the real one is neither
    // read nor changed.
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    p.setProcessEnvironment(env);
    const QString yaml = home.filePath(QStringLiteral("new.yaml"));
    QVERIFY(writeFile(yaml,
        "First name : Edsger\nLast name : Dijkstra\nEmail :\n    home : edsger@example.org\n"
        "Address :\n    home :\n        Street : 1 Canal\n        City : Nuenen\n"));
    p.start(khard,
        { QStringLiteral("new"), QStringLiteral("--addressbook"), QStringLiteral("family"),
            QStringLiteral("--input-file"), yaml });
    // The tool gets 30 seconds, and its stderr is shown when it exits with a non-zero code.
    QVERIFY(p.waitForFinished(30000));
    QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());

    // The new contact must change the fingerprint and read back with its email and city from the
    // YAML input.
    QVERIFY(addressBookFingerprint(books.first()) != before);
    const ImportResult r = readAddressBook(books.first());
    QCOMPARE(lastNames(r), QStringList { QStringLiteral("Dijkstra") });
    QCOMPARE(r.docs.first().email, QStringLiteral("edsger@example.org"));
    QCOMPARE(r.docs.first().city, QStringLiteral("Nuenen"));
}

QTEST_GUILESS_MAIN(TestAddressBooks)
#include "tst_addressbooks.moc"
