// The FAQ documents of installed packages.
#include "server/faqs.h"

#include "protocol/searchletters.h"
#include "server/feedparser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <zlib.h>

namespace server {

namespace {

// Caps the text of one FAQ: a plain file larger than this is refused before it is read, and a gzip
// file is refused once this much has been unpacked.
constexpr qint64 kMaxFaqBytes = 4 * 1024 * 1024;
// Longest answer kept per question; the answer loop stops gathering once this many characters are
// reached, and the joined answer is cut to it.
constexpr int kAnswerChars = 400;

// Strips what marks a line as a question: "Q.", "Q:", "1.", "1.2)", "#", "*", "-".
QString questionText(const QString &line, bool *marked)
{
    // Only one marker is removed, at the start: "1.2) How do I?" loses "1.2) " and gives "How do
    // I?", and "Q: Why?" gives "Why?". A number needs whitespace after it, so a year such as "2024
    // changes" is not taken as a marker.
    static const QRegularExpression marker(
        QStringLiteral("^(?:Q[.:)]\\s*|\\d+(?:\\.\\d+)*[.)]?\\s+|#{1,6}\\s+|[*-]\\s+)"));
    const QRegularExpressionMatch m = marker.match(line);
    *marked = m.hasMatch();
    // marked tells faqQuestions whether the line opens with a marker, which makes an indented line
    // count as a question.
    return m.hasMatch() ? line.mid(m.capturedLength()).trimmed() : line.trimmed();
}

bool isUnderline(const QString &line)
{
    // A setext-style underline made only of "=" or "-" characters; a lone "-" also matches.
    static const QRegularExpression rule(QStringLiteral("^\\s*(=+|-+)\\s*$"));
    return rule.match(line).hasMatch();
}

QByteArray gunzip(const QString &path, QString *error)
{
    gzFile gz = gzopen(QFile::encodeName(path).constData(), "rb");
    if (!gz) {
        *error = QStringLiteral("cannot open");
        return {};
    }
    QByteArray out;
    char buf[65536];
    int n;
    // A chunk is appended before the size check, so up to one buffer beyond the cap is unpacked
    // before the file is refused.
    while ((n = gzread(gz, buf, sizeof buf)) > 0) {
        out.append(buf, n);
        if (out.size() > kMaxFaqBytes) {
            gzclose(gz);
            *error = QStringLiteral("larger than 4 MB unpacked");
            return {};
        }
    }
    // gzread returns a negative value on corrupt data, 0 at a clean end; only the negative case is
    // an error.
    if (n < 0)
        *error = QStringLiteral("not readable gzip data");
    gzclose(gz);
    return n < 0 ? QByteArray() : out;
}

// HTML as lines of text: blocks end lines, the rest is the text a reader sees.
QString htmlLines(const QString &html)
{
    static const QRegularExpression blocks(
        QStringLiteral("<\\s*(br|/p|/h[1-6]|/li|/dt|/dd|/div|/tr|/pre|p|h[1-6]|li|dt|dd|tr)\\b[^>]*>"),
        QRegularExpression::CaseInsensitiveOption);
    QString marked = html;
    // Each block tag becomes a line break, so every paragraph, heading, list item or table row
    // ends up on its own line and is converted separately.
    marked.replace(blocks, QStringLiteral("\n<br>"));
    QStringList lines;
    for (const QString &part : marked.split(u'\n'))
        lines += htmlToPlainText(part, 4000);
    return lines.join(u'\n');
}

QString htmlEscaped(const QString &text)
{
    return text.toHtmlEscaped();
}

} // namespace

QList<FaqEntry> faqQuestions(const QString &text)
{
    const QStringList lines = text.split(u'\n');
    auto blank = [&](qsizetype k) { return k < 0 || k >= lines.size() || lines.at(k).trimmed().isEmpty(); };
    auto qPrefix = [](const QString &t) {
        return t.startsWith(QLatin1String("Q.")) || t.startsWith(QLatin1String("Q:"));
    };
    // A question starts with "Q.", or is a short line ending in "?" after a blank line that
    // starts at the left margin or with a number, a heading or a bullet mark.
    auto questionAt = [&](qsizetype k) {
        const QString &line = lines.at(k);
        const QString t = line.trimmed();
        if (qPrefix(t))
            return true;
        bool marked = false;
        questionText(t, &marked);
        // Only called for non-blank lines, so line.at(0) exists. A line of at most 200 characters
        // ending in "?" counts as a question if it follows a blank line and either starts at the
        // left margin or carries a marker.
        return t.endsWith(u'?') && t.size() <= 200 && (marked || !line.at(0).isSpace()) && blank(k - 1);
    };
    QList<FaqEntry> entries;
    qsizetype i = 0;
    while (i < lines.size()) {
        if (blank(i) || !questionAt(i)) {
            ++i;
            continue;
        }
        // end is the last line of the question; it is i unless a "Q." question runs on. The run-on
        // loop adds at most four more lines, so a question spans at most five.
        qsizetype end = i;
        // A "Q." question may run on over a few lines, up to its "?" or a blank line.
        if (qPrefix(lines.at(i).trimmed()))
            while (end + 1 < lines.size() && end - i < 4 && !lines.at(end).trimmed().endsWith(u'?')
                && !blank(end + 1))
                ++end;
        bool marked = false;
        QStringList q { questionText(lines.at(i).trimmed(), &marked) };
        for (qsizetype k = i + 1; k <= end; ++k)
            q += lines.at(k).trimmed();
        FaqEntry e;
        e.question = q.join(u' ').simplified();
        e.line = int(i);
        // The answer starts after the question, skipping one underline, so a setext heading's rule
        // is not read as text.
        i = end + 1;
        if (i < lines.size() && isUnderline(lines.at(i)))
            ++i;
        // The answer: what follows up to the next question, cut short.
        QStringList answer;
        int chars = 0;
        // chars counts only kept lines, so the loop ends after the line that reaches 400
        // characters and the join is then cut back to exactly 400.
        for (qsizetype k = i; k < lines.size() && chars < kAnswerChars; ++k) {
            if (!blank(k) && questionAt(k))
                break;
            QString a = lines.at(k).trimmed();
            // "A." and "A:" markers are removed so the answer starts with its text.
            if (a.startsWith(QLatin1String("A.")) || a.startsWith(QLatin1String("A:")))
                a = a.mid(2).trimmed();
            if (!a.isEmpty() && !isUnderline(a)) {
                answer += a;
                chars += int(a.size());
            }
        }
        e.answer = answer.join(u' ').simplified().left(kAnswerChars);
        entries += e;
    }
    return entries;
}

QList<FaqFile> findFaqFiles(const QString &docRoot)
{
    QList<FaqFile> out;
    const QDir root(docRoot);
    for (const QString &package : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QDir dir(root.filePath(package));
        for (const QString &file :
            dir.entryList({ QStringLiteral("FAQ*"), QStringLiteral("faq*") }, QDir::Files, QDir::Name))
            if (!faqPath(docRoot, package, file).isEmpty())
                out += FaqFile { package, file };
    }
    return out;
}

QString faqPath(const QString &docRoot, const QString &package, const QString &file)
{
    static const QRegularExpression packageName(QStringLiteral("^[a-z0-9][a-z0-9+.-]{0,100}$"));
    static const QRegularExpression fileName(QStringLiteral("^(FAQ|faq)[A-Za-z0-9._-]{0,60}$"));
    // Plain names are needed first: a lowercase package name of at most 101 characters and a file
    // name that starts with FAQ or faq and has no "..".
    if (!packageName.match(package).hasMatch() || !fileName.match(file).hasMatch()
        || file.contains(QLatin1String("..")))
        return {};
    // Both paths are canonical, with links resolved, so a link under a package folder that points
    // elsewhere fails the prefix check. A file that does not exist yields an empty path and is
    // refused.
    const QString root = QFileInfo(docRoot).canonicalFilePath();
    const QString path
        = QFileInfo(docRoot + QLatin1Char('/') + package + QLatin1Char('/') + file).canonicalFilePath();
    if (root.isEmpty() || path.isEmpty() || !path.startsWith(root + QLatin1Char('/'))
        || !QFileInfo(path).isFile())
        return {};
    return path;
}

QString readFaqText(const QString &path, QString *error)
{
    QByteArray data;
    if (path.endsWith(QLatin1String(".gz"))) {
        data = gunzip(path, error);
        // Failure is read from error being set, so the caller's string must start empty.
        if (!error->isEmpty())
            return {};
    } else {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            *error = f.errorString();
            return {};
        }
        if (f.size() > kMaxFaqBytes) {
            *error = QStringLiteral("larger than 4 MB");
            return {};
        }
        data = f.readAll();
    }
    QString text = QString::fromUtf8(data);
    // Carriage returns are dropped so CRLF text splits into the same lines as LF text.
    text.remove(u'\r');
    QString base = path;
    // The ".gz" suffix is removed first, so "faq.html.gz" is also treated as HTML.
    if (base.endsWith(QLatin1String(".gz")))
        base.chop(3);
    if (base.endsWith(QLatin1String(".html"), Qt::CaseInsensitive)
        || base.endsWith(QLatin1String(".htm"), Qt::CaseInsensitive))
        text = htmlLines(text);
    return text;
}

QString faqLink(const FaqFile &faq, int question)
{
    QString link = QLatin1String(kFaqLinkPrefix) + faq.package + QLatin1Char('/') + faq.file;
    if (question >= 0)
        link += QStringLiteral("#q%1").arg(question + 1);
    return link;
}

QList<Document> faqDocuments(const FaqFile &faq, const QString &text)
{
    QList<Document> docs;
    const QList<FaqEntry> entries = faqQuestions(text);
    const QString from = QStringLiteral("FAQ of %1").arg(faq.package);
    for (qsizetype i = 0; i < entries.size(); ++i) {
        Document d;
        d.type = protocol::typeletter::Faq;
        d.title = entries.at(i).question;
        // The answer, when there is one, goes on its own line above the "FAQ of <package>" line.
        d.description
            = (entries.at(i).answer.isEmpty() ? QString() : entries.at(i).answer + QLatin1Char('\n')) + from;
        d.keywords = faq.package;
        d.url = faqLink(faq, int(i));
        docs += d;
    }
    // A text with no recognised questions still gives one document for the whole text, with its
    // first 20000 characters added to the keywords so its words can be found.
    if (docs.isEmpty() && !text.trimmed().isEmpty()) {
        Document d;
        d.type = protocol::typeletter::Faq;
        d.title = QStringLiteral("Frequently asked questions about %1").arg(faq.package);
        d.description = text.simplified().left(kAnswerChars) + QLatin1Char('\n') + from;
        d.keywords = faq.package + QLatin1Char(' ') + text.left(20000);
        d.url = faqLink(faq);
        docs += d;
    }
    return docs;
}

QByteArray faqPage(const QString &docRoot, const QString &package, const QString &file)
{
    const QString path = faqPath(docRoot, package, file);
    if (path.isEmpty())
        return {};
    QString error;
    const QString text = readFaqText(path, &error);
    if (!error.isEmpty())
        return {};
    // The questions are found in the same text that is split below, so each entry's line index
    // points at the matching line.
    const QList<FaqEntry> entries = faqQuestions(text);
    QStringList lines = text.split(u'\n');
    for (QString &l : lines)
        l = htmlEscaped(l);
    // Anchors are added after escaping so their markup stays live; entry i gets id q(i+1), as in
    // faqLink.
    for (qsizetype i = entries.size() - 1; i >= 0; --i)
        lines[entries.at(i).line].prepend(QStringLiteral("<a id=\"q%1\"></a>").arg(i + 1));
    const QString title = htmlEscaped(QStringLiteral("%1: %2").arg(package, file));
    return ("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + title
        + "</title></head>\n<body><h1>" + title + "</h1>\n<pre style=\"white-space: pre-wrap\">"
        + lines.join(u'\n') + "</pre>\n</body></html>\n")
        .toUtf8();
}

} // namespace server
