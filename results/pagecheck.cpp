// trawlix-pagecheck: reads a results page as the gadget would and prints what it found as JSON.
#include "platform/programinfo.h"
#include "protocol/searchletters.h"
#include "results/resultspage.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

namespace {

// Exit status for every failure before a page is parsed: wrong arguments, an unknown type letter,
// a folder, or a file that cannot be opened or read. A malformed page does not use it, because
// parsing always returns a page whose status reports the problem.
constexpr int kExitUnreadable = 2;

QByteArray jsonString(const QString &s)
{
    QString out;
    // Only a lower bound: every escape makes the result longer than the input plus its two quotes.
    out.reserve(s.size() + 2);
    out.append(QLatin1Char('"'));
    for (const QChar ch : s) {
        switch (ch.unicode()) {
        case '"':
            out.append(QLatin1String("\\\""));
            break;
        case '\\':
            out.append(QLatin1String("\\\\"));
            break;
        case '\b':
            out.append(QLatin1String("\\b"));
            break;
        case '\f':
            out.append(QLatin1String("\\f"));
            break;
        case '\n':
            out.append(QLatin1String("\\n"));
            break;
        case '\r':
            out.append(QLatin1String("\\r"));
            break;
        case '\t':
            out.append(QLatin1String("\\t"));
            break;
        default:
            if (ch.unicode() < 0x20)
                out.append(QStringLiteral("\\u%1").arg(int(ch.unicode()), 4, 16, QLatin1Char('0')));
            else
                out.append(ch); // surrogate pairs stay together for the UTF-8 conversion below
        }
    }
    out.append(QLatin1Char('"'));
    return out.toUtf8();
}

// Page fields are raw bytes of the page. They pass through pageText, the same conversion
// ResultsModel::appendPage applies to row links, before they are escaped.
QByteArray jsonBytes(QByteArrayView b)
{
    return jsonString(pageText(b));
}

// Keys in a fixed order, so that people can diff the output of two versions of a page.
QByteArray pageJson(const ResultsPage &page)
{
    QByteArray out = "{\n";
    out += "  \"status\": " + jsonString(QString::fromLatin1(pageStatusName(page.status))) + ",\n";
    out += "  \"message\": " + jsonBytes(page.message) + ",\n";
    out += "  \"engine\": {\"label\": " + jsonBytes(page.engineLabel)
        + ", \"link\": " + jsonBytes(page.engineLink) + "},\n";
    // "ad" is null only when adRow is negative, meaning the parser met no image line. Otherwise it
    // is the URL string, written even when it is empty. PageLoad::hasAdvertisement, by contrast,
    // also requires it to be non-empty.
    out += "  \"ad\": " + (page.adRow < 0 ? QByteArray("null") : jsonBytes(page.adUrl)) + ",\n";
    out += "  \"header\": [";
    // Each entry goes on its own indented line, with the comma before every entry but the first.
    // Two tags give "[\n    {…},\n    {…}\n  ]", while an empty header stays "[]" on one line.
    for (qsizetype i = 0; i < page.header.size(); ++i) {
        const HeaderTag &t = page.header.at(i);
        out += (i ? ",\n    " : "\n    ");
        out += "{\"tag\": " + jsonString(QString::fromLatin1(headerTagName(t.tag)))
            + ", \"value\": " + jsonBytes(t.value) + "}";
    }
    out += page.header.isEmpty() ? "],\n" : "\n  ],\n";
    out += "  \"rows\": [";
    // row(i) joins a row's paragraphs with CR each time it is called. A title followed by one
    // paragraph therefore shows as "title\rparagraph" in the JSON.
    for (qsizetype i = 0; i < page.rowCount(); ++i) {
        const ResultRow r = page.row(i);
        out += (i ? ",\n    " : "\n    ");
        // expanded is the page's stocks flag, so it is the same for every row. A stocks --type
        // sets it, and so does a saved search's header tag that names the stocks type.
        out += "{\"text\": " + jsonBytes(r.text) + ", \"link\": " + jsonBytes(r.link)
            + ", \"expanded\": " + (r.expanded ? "true" : "false") + "}";
    }
    out += page.rowCount() == 0 ? "]\n" : "\n  ]\n";
    out += "}\n";
    return out;
}

// Messages go to stderr, so stdout carries only the JSON, the help text or the version.
void complain(const QString &text)
{
    std::fprintf(stderr, "trawlix-pagecheck: %s\n", qPrintable(text));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("trawlix-pagecheck"));
    QCoreApplication::setApplicationVersion(platform::programVersion());

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Reads a results page as the Trawlix gadget does and prints one JSON object: status, message, "
        "engine, ad, header and rows.\n"
        "Without --type the page is read as a saved search, whose header restores the search form.\n"
        "Exit status: 0 when the page could be read (even if it is malformed: status \"failed\"), "
        "2 when the file cannot be read or the arguments are wrong."));
    parser.addHelpOption();
    // parse() acts on neither --help nor --version by itself, so both are handled by hand below.
    const QCommandLineOption versionOption = parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("The results page."));
    const QCommandLineOption typeOption(QStringList { QStringLiteral("type") },
        QStringLiteral("Read the page as the current search of this type letter (%1); the stocks search's "
                       "rows are shown expanded.")
            .arg(protocol::pageLetterList()),
        QStringLiteral("LETTER"));
    parser.addOption(typeOption);

    // parse() rather than process(), so that a bad argument ends through complain with exit status
    // 2.
    if (!parser.parse(QCoreApplication::arguments())) {
        complain(parser.errorText());
        return kExitUnreadable;
    }
    // Checked by name because the help option object was not kept. The name covers every spelling
    // of that option.
    if (parser.isSet(QStringLiteral("help"))) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }
    if (parser.isSet(versionOption)) {
        std::printf("trawlix-pagecheck %s\n", qPrintable(platform::programVersion()));
        return 0;
    }
    const QStringList files = parser.positionalArguments();
    // Zero files and several files are refused alike.
    if (files.size() != 1) {
        complain(QStringLiteral("expected one FILE; see --help"));
        return kExitUnreadable;
    }

    // A saved search's header lines, read until the rule line, may switch stocks on through their
    // search-type tag.
    PageKind kind = PageKind::SavedSearch;
    bool stocks = false;
    if (parser.isSet(typeOption)) {
        const std::optional<protocol::SearchType> type
            = protocol::searchTypeFromPageLetter(parser.value(typeOption).toLatin1());
        if (!type) {
            complain(QStringLiteral("unknown search type letter \"%1\" (one of %2)")
                         .arg(parser.value(typeOption), protocol::pageLetterList()));
            return kExitUnreadable;
        }
        // A current search's lines before the rule line are skipped unread. An image line then
        // gets the placeholder text as its row text.
        kind = PageKind::CurrentSearch;
        stocks = *type == protocol::SearchType::Stocks;
    }

    QFile file(files.first());
    // A folder gets its own message. Any other failure is reported with QFile's error string.
    if (QFileInfo(file).isDir() || !file.open(QIODevice::ReadOnly)) {
        complain(QStringLiteral("cannot read %1: %2")
                     .arg(files.first(),
                         QFileInfo(file).isDir() ? QStringLiteral("is a folder") : file.errorString()));
        return kExitUnreadable;
    }
    const QByteArray data = file.readAll();
    // readAll can fail after a successful open. Partial data is then not parsed.
    if (file.error() != QFileDevice::NoError) {
        complain(QStringLiteral("cannot read %1: %2").arg(files.first(), file.errorString()));
        return kExitUnreadable;
    }

    // A failed parse still returns a page. Its status "failed" and the rows read before the bad
    // line are printed, the reason goes to stderr, and the exit status stays 0.
    const ResultsPage page = parseResultsPage(data, kind, stocks);
    if (page.status == PageStatus::Failed)
        complain(page.failure);
    const QByteArray json = pageJson(page);
    // Writes exactly json.size() bytes with no reliance on a terminating NUL.
    std::fwrite(json.constData(), 1, size_t(json.size()), stdout);
    return 0;
}
