// Links between offline copies: a saved page's links to other pages the downloader saved point at
// their local files, not at the web.
#include "downloader/pagelinks.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>
#include <libxml/HTMLparser.h>
#include <libxml/HTMLtree.h>
#include <memory>

namespace downloader {

namespace {

struct DocFree {
    void operator()(xmlDoc *doc) const { xmlFreeDoc(doc); }
};

// The elements whose attribute leads to another page.
const char *linkAttribute(const xmlChar *element)
{
    for (const auto &[name, attribute] : { std::pair { "a", "href" }, std::pair { "area", "href" },
             std::pair { "frame", "src" }, std::pair { "iframe", "src" } }) {
        if (xmlStrcasecmp(element, reinterpret_cast<const xmlChar *>(name)) == 0)
            return attribute;
    }
    return nullptr;
}

bool isUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes); // decodes only when turned into a QString
    return !decoder.hasError();
}

class Linker
{
public:
    Linker(const QUrl &pageUrl, const QString &pageFile, const QList<SavedPage> &pages)
        : m_pageUrl(pageUrl)
        , m_folder(QFileInfo(pageFile).absoluteDir())
    {
        for (const SavedPage &page : pages)
            m_files.insert(pageKey(page.url), page.file);
    }

    // Walks every node below first; true when a link changed.
    bool walk(xmlNode *first)
    {
        bool changed = false;
        for (xmlNode *node = first; node; node = node->next) {
            if (node->type != XML_ELEMENT_NODE)
                continue;
            if (const char *attribute = linkAttribute(node->name))
                changed |= relink(node, reinterpret_cast<const xmlChar *>(attribute));
            changed |= walk(node->children);
        }
        return changed;
    }

private:
    bool relink(xmlNode *node, const xmlChar *attribute)
    {
        xmlChar *raw = xmlGetProp(node, attribute);
        if (!raw)
            return false;
        const QString value = QString::fromUtf8(reinterpret_cast<const char *>(raw)).trimmed();
        xmlFree(raw);
        // A link within the page stays as it is.
        if (value.isEmpty() || value.startsWith(QLatin1Char('#')))
            return false;
        const QUrl target = m_pageUrl.resolved(QUrl(value, QUrl::TolerantMode));
        const auto file = m_files.constFind(pageKey(target));
        if (file == m_files.cend())
            return false;
        QByteArray local = QUrl::toPercentEncoding(m_folder.relativeFilePath(*file), "/");
        if (target.hasFragment())
            local += '#' + target.fragment(QUrl::FullyEncoded).toUtf8();
        xmlSetProp(node, attribute, reinterpret_cast<const xmlChar *>(local.constData()));
        return true;
    }

    QUrl m_pageUrl;
    QDir m_folder;
    QHash<QByteArray, QString> m_files;
};

} // namespace

QByteArray pageKey(const QUrl &url)
{
    QUrl key = url.adjusted(QUrl::RemoveFragment | QUrl::NormalizePathSegments);
    const QString scheme = key.scheme();
    if ((scheme == QLatin1String("http") && key.port() == 80)
        || (scheme == QLatin1String("https") && key.port() == 443)
        || (scheme == QLatin1String("ftp") && key.port() == 21))
        key.setPort(-1);
    if (key.path().isEmpty())
        key.setPath(QStringLiteral("/"));
    return key.toEncoded();
}

std::optional<QByteArray> linkSavedPages(
    const QByteArray &html, const QUrl &pageUrl, const QString &pageFile, const QList<SavedPage> &pages)
{
    if (pages.isEmpty() || html.isEmpty())
        return std::nullopt;
    // No doctype and no html or body element that the page did not have.
    const int options = HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET | HTML_PARSE_NOIMPLIED
        | HTML_PARSE_NODEFDTD;
    const std::unique_ptr<xmlDoc, DocFree> doc(
        htmlReadMemory(html.constData(), int(html.size()), nullptr, nullptr, options));
    if (!doc)
        return std::nullopt;
    Linker linker(pageUrl, pageFile, pages);
    if (!linker.walk(doc->children))
        return std::nullopt;

    // Written back as it came: the encoding the page names, else UTF-8 when it was, else the
    // Latin-1 the parser fell back to.
    xmlCharEncodingHandler *encoder = nullptr;
    if (doc->encoding)
        encoder = xmlFindCharEncodingHandler(reinterpret_cast<const char *>(doc->encoding));
    else if (!isUtf8(html))
        encoder = xmlFindCharEncodingHandler("ISO-8859-1");
    if (doc->encoding && !encoder)
        encoder = xmlFindCharEncodingHandler("HTML"); // characters as entities: right in any charset
    QByteArray written;
    const auto append = [](void *context, const char *bytes, int length) {
        static_cast<QByteArray *>(context)->append(bytes, length);
        return length;
    };
    xmlOutputBuffer *out = xmlOutputBufferCreateIO(append, nullptr, &written, encoder);
    if (!out)
        return std::nullopt;
    htmlDocContentDumpFormatOutput(out, doc.get(), nullptr, 0);
    const bool failed = out->error != 0;
    if (xmlOutputBufferClose(out) < 0 || failed)
        return std::nullopt;
    return written;
}

} // namespace downloader
