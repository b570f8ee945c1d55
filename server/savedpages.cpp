// Saved pages: a walk of the download folder, libxml2 for the text.
#include "server/savedpages.h"

#include "downloader/downloadersetup.h"
#include "downloader/savedpagerecord.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSet>
#include <QUrl>
#include <algorithm>
#include <libxml/HTMLparser.h>

// Turns the HTML files under the download folder into index documents for one live source.
// SavedPagesFinder::find asks its folder function at each call and yields a SavedPagesSource only
// when that folder is an existing directory. The source lists page files through pages();
// fingerprint() hashes their paths, sizes and times together with the record file's, and read()
// passes each page through readPage, which gets title and visible text from htmlText and collect.
// Skipped files are logged once per path, through a set the finder shares with every source it
// makes.
Q_DECLARE_LOGGING_CATEGORY(lcServer)

namespace server {

namespace {

// Larger files are skipped whole, not cut short.
constexpr qint64 kMaxPageBytes = 16 * 1024 * 1024;
// Checked only before each node, so the text can pass this by one node's content before collection
// stops.
constexpr int kMaxTextChars = 256 * 1024;
// The walk stops at this count before sorting, so which files are kept follows the directory
// iterator's order.
constexpr int kMaxPages = 20000;

bool isPageFile(const QString &name)
{
    return name.endsWith(QLatin1String(".html"), Qt::CaseInsensitive)
        || name.endsWith(QLatin1String(".htm"), Qt::CaseInsensitive)
        || name.endsWith(QLatin1String(".xhtml"), Qt::CaseInsensitive);
}

// A match hides the element and everything below it, since collect passes visibility down.
bool invisible(const xmlChar *name)
{
    static const char *const skipped[]
        = { "script", "style", "noscript", "template", "head", "svg", "object" };
    for (const char *s : skipped) {
        if (xmlStrcasecmp(name, reinterpret_cast<const xmlChar *>(s)) == 0)
            return true;
    }
    return false;
}

// The head is walked only for the title; its other text, and scripts and styles, are not shown.
void collect(xmlNode *node, bool visible, QString *text, QString *title)
{
    for (xmlNode *n = node; n && text->size() < kMaxTextChars; n = n->next) {
        if (n->type == XML_ELEMENT_NODE) {
            // Only the first title with content is kept; an empty one leaves title empty, so a
            // later title element is still tried. The title's children are not walked for body
            // text.
            if (title->isEmpty() && xmlStrcasecmp(n->name, reinterpret_cast<const xmlChar *>("title")) == 0) {
                xmlChar *t = xmlNodeGetContent(n);
                *title = QString::fromUtf8(reinterpret_cast<const char *>(t)).simplified();
                xmlFree(t);
                continue;
            }
            // Hidden subtrees are still walked so that a title inside the head is found.
            collect(n->children, visible && !invisible(n->name), text, title);
            // The space keeps words of neighbouring elements apart; htmlText folds the extra
            // blanks away.
            if (visible)
                text->append(QLatin1Char(' '));
        } else if (visible && (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE)) {
            text->append(QString::fromUtf8(reinterpret_cast<const char *>(n->content)));
            text->append(QLatin1Char(' '));
        }
    }
}

// What a page found on disk gives the index, or why it is skipped.
struct PageDoc {
    Document doc;
    QString skipped;
};

PageDoc readPage(
    const QFileInfo &info, const QString &folder, const QHash<QString, downloader::SavedPageRecord> &records)
{
    PageDoc out;
    // Decided from the file's size before anything is read.
    if (info.size() > kMaxPageBytes) {
        out.skipped = QStringLiteral("larger than %1 MB").arg(kMaxPageBytes / (1024 * 1024));
        return out;
    }
    QFile f(info.filePath());
    if (!f.open(QIODevice::ReadOnly)) {
        out.skipped = f.errorString();
        return out;
    }
    const QByteArray bytes = f.readAll();
    // A page is text: NUL bytes in its first part mean something else under a page's name.
    if (bytes.left(8192).contains('\0')) {
        out.skipped = QStringLiteral("not a web page (binary data)");
        return out;
    }
    const HtmlText page = htmlText(bytes);
    const QString relative = QDir(folder).relativeFilePath(info.filePath());
    const downloader::SavedPageRecord record = records.value(relative);
    // Without a record (a page saved by an older downloader) the address is what wget's folders spell.
    const QString address = record.url.isValid() ? record.url.toString(QUrl::FullyEncoded)
                                                 : QStringLiteral("http://") + relative;
    // Without a recorded time, the file's modification time stands in.
    const QDateTime saved = record.saved.isValid() ? record.saved : info.lastModified();
    Document &d = out.doc;
    // "wu" is the type the search index puts first in a web search.
    d.type = "wu";
    d.title = page.title.isEmpty() ? info.fileName() : page.title;
    d.description = QStringLiteral("Saved offline: ") + address + QLatin1Char('\n')
        + QStringLiteral("Saved on ") + saved.toLocalTime().toString(QStringLiteral("d MMM yyyy"));
    d.keywords = page.text + QLatin1Char(' ') + address;
    d.url = QUrl::fromLocalFile(info.filePath()).toString(QUrl::FullyEncoded);
    // What the user chose to keep ranks with the bookmarks.
    d.popularity = 2e12 + double(saved.toSecsSinceEpoch());
    return out;
}

class SavedPagesSource final : public LiveSource
{
public:
    SavedPagesSource(const QString &folder, std::shared_ptr<QSet<QString>> told)
        : m_folder(folder)
        , m_told(std::move(told))
    { }
    QString id() const override { return QStringLiteral("saved-pages"); }
    QString label() const override { return QStringLiteral("Saved pages"); }
    QString kind() const override { return QStringLiteral("saved-pages"); }

    // Any added, removed or changed page, or a change to the record file, gives a different hash;
    // the sorted page list keeps it independent of walk order.
    QByteArray fingerprint() const override
    {
        QCryptographicHash h(QCryptographicHash::Sha1);
        h.addData(QFile::encodeName(m_folder));
        for (const QFileInfo &info : pages()) {
            h.addData(QFile::encodeName(info.filePath()));
            h.addData(QByteArray(QByteArray::number(info.size()) + ' '
                + QByteArray::number(info.lastModified().toMSecsSinceEpoch())));
        }
        const QFileInfo record(QDir(m_folder).filePath(QString::fromLatin1(downloader::kSavedPagesRecord)));
        h.addData(QByteArray(QByteArray::number(record.size()) + ' '
            + QByteArray::number(record.lastModified().toMSecsSinceEpoch())));
        return h.result();
    }

    QStringList watchPaths() const override
    {
        QStringList out { m_folder };
        QDirIterator it(m_folder, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString dir = it.next();
            // Skips hidden folders and every folder below them.
            if (!dir.contains(QLatin1String("/.")))
                out += dir;
        }
        return out;
    }

    SourceRead read() override
    {
        SourceRead r;
        const auto records = downloader::readSavedPageRecords(m_folder);
        for (const QFileInfo &info : pages()) {
            PageDoc page = readPage(info, m_folder, records);
            if (!page.skipped.isEmpty()) {
                // Said once, not at every refresh.
                if (!m_told->contains(info.filePath()))
                    qCWarning(lcServer).noquote()
                        << "saved pages: skipped" << info.filePath() << ":" << page.skipped;
                // Recorded every time, so the warning appears only the first time a path is
                // skipped.
                m_told->insert(info.filePath());
                continue;
            }
            r.docs += page.doc;
        }
        // Counts only the pages indexed, not those skipped.
        r.counts += SourceCount { QStringLiteral("saved pages"), r.docs.size() };
        return r;
    }

private:
    // Every page file below the folder, not those still being fetched (hidden folders), nor
    // links that lead elsewhere.
    QFileInfoList pages() const
    {
        QFileInfoList out;
        QDirIterator it(m_folder, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext() && out.size() < kMaxPages) {
            it.next();
            const QFileInfo info = it.fileInfo();
            if (!isPageFile(info.fileName()) || info.isSymLink())
                continue;
            // The first test catches hidden entries at the folder's top; the second catches a
            // hidden folder anywhere on the path.
            if (QDir(m_folder).relativeFilePath(info.filePath()).startsWith(QLatin1Char('.'))
                || info.filePath().contains(QLatin1String("/.")))
                continue;
            out += info;
        }
        // Sorted by path so that fingerprint and read see the same order each time.
        std::sort(out.begin(), out.end(),
            [](const QFileInfo &a, const QFileInfo &b) { return a.filePath() < b.filePath(); });
        return out;
    }

    QString m_folder;
    std::shared_ptr<QSet<QString>> m_told;
};

} // namespace

HtmlText htmlText(const QByteArray &html)
{
    HtmlText out;
    if (html.isEmpty())
        return out;
    // Recovers from broken markup, keeps quiet about errors and fetches nothing from the network.
    htmlDocPtr doc = htmlReadMemory(html.constData(), int(html.size()), nullptr, nullptr,
        HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET
            | HTML_PARSE_COMPACT);
    // A failed parse gives an empty title and text.
    if (!doc)
        return out;
    QString text;
    // A document without a root element gives collect a null node, which ends its loop at once.
    collect(xmlDocGetRootElement(doc), true, &text, &out.title);
    xmlFreeDoc(doc);
    out.text = text.simplified();
    return out;
}

// The set is made once here and handed to each source, so a skipped page is not logged again after
// a later find.
SavedPagesFinder::SavedPagesFinder(DownloadFolderFn folder)
    : m_folder(std::move(folder))
    , m_told(std::make_shared<QSet<QString>>())
{ }

LiveSourceList SavedPagesFinder::find(const SourceSettings &)
{
    // A missing folder function, an empty folder name or a path that is not a directory yields no
    // source.
    const QString folder = m_folder ? m_folder() : QString();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return {};
    // The absolute path makes the relative paths used as record keys independent of the working
    // directory.
    return { std::make_shared<SavedPagesSource>(QFileInfo(folder).absoluteFilePath(), m_told) };
}

QString downloaderFolder()
{
    return downloader::DownloaderSetup::fromSystem().downloadFolder;
}

} // namespace server
