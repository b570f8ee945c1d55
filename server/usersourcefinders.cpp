// The user's feeds, address books and the FAQs of installed packages as live sources.
#include "server/usersourcefinders.h"

#include "server/faqs.h"
#include "server/feedlists.h"
#include "server/sourcefiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QLoggingCategory>
#include <QSet>
#include <QStandardPaths>

// FAQ files that cannot be read are logged to this category at info level.
Q_DECLARE_LOGGING_CATEGORY(lcServer)

namespace server {

namespace {

// The single list that gathers feed URLs added one by one in settings always has this id.
const QString kAddedFeedsId = QStringLiteral("feeds:added");

// Reads no files itself. Its documents and per-feed status come from the FeedShelf shared by every
// feed list source, so read() returns only what was last put there.
class FeedListSource final : public LiveSource
{
public:
    FeedListSource(UserFeedList list, std::shared_ptr<FeedShelf> shelf)
        : m_list(std::move(list))
        , m_shelf(std::move(shelf))
    { }
    QString id() const override { return m_list.id; }
    QString label() const override { return m_list.label; }
    QString kind() const override { return QStringLiteral("feeds"); }
    // There are no watch paths, so changes show up only through this fingerprint, which follows
    // each feed's content hash and error text.
    QByteArray fingerprint() const override { return m_shelf->fingerprint(m_list.urls); }
    QStringList watchPaths() const override { return {}; }
    SourceRead read() override
    {
        SourceRead r;
        // A list that failed with no URLs fails the whole source. If it has some URLs, its error
        // is ignored and those URLs are read.
        if (!m_list.error.isEmpty() && m_list.urls.isEmpty()) {
            r.failure = m_list.error;
            return r;
        }
        r.docs = m_shelf->documents(m_list.urls);
        int failing = 0;
        // Feeds with no status entry yet are neither counted as failing nor reported.
        for (const FeedStatus &s : m_shelf->status(m_list.urls)) {
            if (s.error.isEmpty())
                continue;
            ++failing;
            r.problems += s.url + QStringLiteral(": ") + s.error;
        }
        // For example: feeds 5, failing 2, headlines 37. The failing count appears only when it is
        // non-zero.
        r.counts += SourceCount { QStringLiteral("feeds"), m_list.urls.size() };
        if (failing > 0)
            r.counts += SourceCount { QStringLiteral("failing"), failing };
        r.counts += SourceCount { QStringLiteral("headlines"), r.docs.size() };
        return r;
    }

private:
    UserFeedList m_list;
    std::shared_ptr<FeedShelf> m_shelf;
};

class AddressBookSource final : public LiveSource
{
public:
    explicit AddressBookSource(AddressBook book)
        : m_book(std::move(book))
    { }
    // The path is part of the id, so two books with the same name stay distinct.
    QString id() const override { return QStringLiteral("addressbook:") + m_book.path; }
    QString label() const override { return m_book.name; }
    QString kind() const override
    {
        // VCardFolder breaks out of the switch to the final return, which also covers any value
        // outside the enum.
        switch (m_book.kind) {
        case AddressBook::Kind::Evolution:
            return QStringLiteral("evolution");
        case AddressBook::Kind::Thunderbird:
            return QStringLiteral("thunderbird");
        case AddressBook::Kind::VCardFolder:
            break;
        }
        return QStringLiteral("vcards");
    }
    QByteArray fingerprint() const override { return addressBookFingerprint(m_book); }
    QStringList watchPaths() const override
    {
        // A vCard folder is watched itself. A file-based book is watched through its directory,
        // which also notices the file being replaced.
        if (m_book.kind == AddressBook::Kind::VCardFolder)
            return { m_book.path };
        return { QFileInfo(m_book.path).absolutePath() };
    }
    SourceRead read() override
    {
        SourceRead r;
        // A read error fails the whole source. Skipped cards only add a problem line, for example
        // "3 cards without a name or unreadable".
        const ImportResult imported = readAddressBook(m_book);
        if (!imported.error.isEmpty()) {
            r.failure = imported.error;
            return r;
        }
        r.docs = imported.docs;
        r.counts += SourceCount { QStringLiteral("people"), imported.docs.size() };
        if (imported.skipped > 0)
            r.problems += QStringLiteral("%1 cards without a name or unreadable").arg(imported.skipped);
        return r;
    }

private:
    AddressBook m_book;
};

class FaqSource final : public LiveSource
{
public:
    explicit FaqSource(QString docRoot)
        : m_docRoot(std::move(docRoot))
    { }
    QString id() const override { return QStringLiteral("faqs"); }
    QString label() const override { return QStringLiteral("FAQs of installed packages"); }
    QString kind() const override { return QStringLiteral("faqs"); }
    // Rescans the doc root on each call, so adding or removing an FAQ changes the fingerprint, as
    // does a change in any file's size or modification time.
    QByteArray fingerprint() const override
    {
        QStringList files;
        for (const FaqFile &f : findFaqFiles(m_docRoot))
            files += faqPath(m_docRoot, f.package, f.file);
        return filesFingerprint(files);
    }
    SourceRead read() override
    {
        SourceRead r;
        const QList<FaqFile> files = findFaqFiles(m_docRoot);
        // An unreadable file is logged and skipped, and the source still succeeds. "documents"
        // counts every file found, skipped ones included, while "questions" counts the documents
        // produced.
        for (const FaqFile &f : files) {
            QString error;
            const QString text = readFaqText(faqPath(m_docRoot, f.package, f.file), &error);
            if (!error.isEmpty()) {
                qCInfo(lcServer).noquote() << "FAQ" << f.package + u'/' + f.file << "skipped:" << error;
                continue;
            }
            r.docs += faqDocuments(f, text);
        }
        r.counts += SourceCount { QStringLiteral("documents"), files.size() };
        r.counts += SourceCount { QStringLiteral("questions"), r.docs.size() };
        return r;
    }
    QStringList watchPaths() const override { return { m_docRoot }; }

private:
    QString m_docRoot;
};

} // namespace

// Keeps trimmed, non-empty string entries of the JSON array, without duplicates, in first-seen
// order: [" a ", "a", 3, ""] gives ["a"]. A missing key or a non-array value gives an empty list.
QStringList settingsList(const SourceSettings &settings, const char *key)
{
    QStringList out;
    for (const QJsonValue &v : settings.extra.value(QLatin1String(key)).toArray())
        if (v.isString() && !v.toString().trimmed().isEmpty() && !out.contains(v.toString().trimmed()))
            out += v.toString().trimmed();
    return out;
}

UserPlaces UserPlaces::fromEnvironment()
{
    UserPlaces p;
    p.home = QDir::homePath();
    p.configHome = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    p.dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return p;
}

// Lists come in this order: found lists, then OPML files from settings, then added feeds. Found
// ids lowercase the name, so "Liferea" becomes "feeds:liferea", and names differing only in case
// share an id.
QList<UserFeedList> userFeedLists(const UserPlaces &places, const SourceSettings &settings)
{
    QList<UserFeedList> out;
    for (const FeedList &list : findFeedLists(places.home, places.configHome))
        out += UserFeedList { QStringLiteral("feeds:") + list.name.toLower(), list.name, list.urls,
            list.error };
    // The id uses the path as written in settings, while the label uses the name that readFeedList
    // reports.
    for (const QString &path : settingsList(settings, kAddedFeedListsKey)) {
        const FeedList list = readFeedList(QFileInfo(path).fileName(), path);
        out += UserFeedList { QStringLiteral("feeds:opml:") + path,
            QStringLiteral("OPML file %1").arg(list.name), list.urls, list.error };
    }
    QStringList added;
    // Only absolute http(s) URLs with a host are kept; others are dropped silently. If none
    // remain, no added-feeds list is made.
    for (const QString &url : settingsList(settings, kAddedFeedsKey)) {
        const QUrl u(url);
        if ((u.scheme() == QLatin1String("http") || u.scheme() == QLatin1String("https"))
            && !u.host().isEmpty())
            added += url;
    }
    if (!added.isEmpty())
        out += UserFeedList { kAddedFeedsId, QStringLiteral("Feeds you added"), added, QString() };
    return out;
}

// Disabled lists are skipped, and each URL is subscribed once under the first enabled list that
// has it. A URL in both a found list and the added list goes to the found list.
QList<FeedSubscription> feedSubscriptions(const QList<UserFeedList> &lists, const SourceSettings &settings)
{
    QList<FeedSubscription> subs;
    QSet<QString> seen;
    for (const UserFeedList &list : lists) {
        if (!settings.isEnabled(list.id))
            continue;
        for (const QString &url : list.urls) {
            if (seen.contains(url))
                continue;
            seen.insert(url);
            subs += FeedSubscription { url, list.id };
        }
    }
    return subs;
}

void FeedShelf::put(const QString &source, const QList<Document> &docs)
{
    const QString url = source.startsWith(QLatin1String("feed:")) ? source.mid(5) : source;
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (const Document &d : docs)
        hash.addData(QString(d.url + u'\n' + d.title + u'\n' + d.description + u'\n').toUtf8());
    QMutexLocker lock(&m_mutex);
    // An empty batch removes the entry, so documents() skips that URL and fingerprint() sees an
    // empty version for it.
    if (docs.isEmpty()) {
        m_docs.remove(url);
        m_versions.remove(url);
        return;
    }
    m_docs.insert(url, docs);
    m_versions.insert(url, hash.result());
}

void FeedShelf::setStatus(const QList<FeedStatus> &status)
{
    QMutexLocker lock(&m_mutex);
    // Replaces all status: a URL missing from the new list loses its old error.
    m_status.clear();
    for (const FeedStatus &s : status)
        m_status.insert(s.url, s);
}

QList<Document> FeedShelf::documents(const QStringList &urls) const
{
    QMutexLocker lock(&m_mutex);
    QList<Document> out;
    // Documents are concatenated in the order of urls. An unknown URL adds nothing, and a repeated
    // URL repeats its documents.
    for (const QString &url : urls)
        out += m_docs.value(url);
    return out;
}

QByteArray FeedShelf::fingerprint(const QStringList &urls) const
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    QMutexLocker lock(&m_mutex);
    for (const QString &url : urls) {
        // Each URL contributes its version hash (empty if none) and its error text, so a change in
        // either, or a change in the order of urls, changes the result.
        hash.addData(QByteArray(url.toUtf8() + ' ' + m_versions.value(url) + ' '));
        hash.addData(QByteArray(m_status.value(url).error.toUtf8() + '\n'));
    }
    return hash.result();
}

QList<FeedStatus> FeedShelf::status(const QStringList &urls) const
{
    QMutexLocker lock(&m_mutex);
    QList<FeedStatus> out;
    for (const QString &url : urls)
        if (m_status.contains(url))
            out += m_status.value(url);
    return out;
}

LiveSourceList FeedListFinder::find(const SourceSettings &settings)
{
    LiveSourceList out;
    // Each call builds fresh sources, all sharing the one shelf.
    for (const UserFeedList &list : userFeedLists(m_places, settings))
        out.push_back(std::make_shared<FeedListSource>(list, m_shelf));
    return out;
}

LiveSourceList AddressBookFinder::find(const SourceSettings &settings)
{
    LiveSourceList out;
    QList<AddressBook> books
        = findAddressBooks(AddressBookPlaces { m_places.home, m_places.configHome, m_places.dataHome });
    for (const QString &folder : settingsList(settings, kAddedBookFoldersKey)) {
        // canonicalFilePath resolves links and is empty for a folder that does not exist, in which
        // case the cleaned path is used. Duplicates are matched by path, while the label keeps the
        // folder as written.
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        const QString path = canonical.isEmpty() ? QDir::cleanPath(folder) : canonical;
        if (std::none_of(books.cbegin(), books.cend(), [&](const AddressBook &b) { return b.path == path; }))
            books += AddressBook { AddressBook::Kind::VCardFolder, QStringLiteral("Folder %1").arg(folder),
                path };
    }
    for (const AddressBook &book : std::as_const(books))
        out.push_back(std::make_shared<AddressBookSource>(book));
    return out;
}

LiveSourceList FaqFinder::find(const SourceSettings &)
{
    // A source exists only when at least one FAQ file is found at the time of the call.
    if (findFaqFiles(m_docRoot).isEmpty())
        return {};
    return { std::make_shared<FaqSource>(m_docRoot) };
}

} // namespace server
