// Importers of local data files into documents.
#include "server/importers.h"

#include "protocol/searchletters.h"
#include "server/packageclass.h"
#include "server/feedparser.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>
#include <QXmlStreamReader>

namespace server {

namespace {

// Matches, in any case, the extensions whose files readSourceBytes sends through a decompressor.
bool isCompressed(const QString &path)
{
    static const char *const exts[] = {".lz4", ".xz", ".gz", ".bz2", ".zst", ".lzma"};
    for (const char *e : exts)
        if (path.endsWith(QLatin1String(e), Qt::CaseInsensitive))
            return true;
    return false;
}

// Picks the command-line tool by extension. Any name not matched earlier falls through to zstdcat,
// which is where ".zst" lands.
QString decompressorFor(const QString &path)
{
    if (path.endsWith(QLatin1String(".lz4")))
        return QStringLiteral("lz4cat");
    if (path.endsWith(QLatin1String(".xz")) || path.endsWith(QLatin1String(".lzma")))
        return QStringLiteral("xzcat");
    if (path.endsWith(QLatin1String(".gz")))
        return QStringLiteral("zcat");
    if (path.endsWith(QLatin1String(".bz2")))
        return QStringLiteral("bzcat");
    return QStringLiteral("zstdcat");
}

// Runs program and collects its standard output. out is written only when the program starts
// within 5 seconds and exits normally with code 0; otherwise the result is false and out stays
// unchanged.
bool runToBytes(const QString &program, const QStringList &args, QByteArray *out)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(program, args, QIODevice::ReadOnly);
    if (!p.waitForStarted(5000))
        return false;
    QByteArray data;
    // Output is drained about once a second while the process runs, and a final read takes
    // whatever remained after it exited.
    while (p.state() != QProcess::NotRunning) {
        p.waitForReadyRead(1000);
        data += p.readAllStandardOutput();
    }
    data += p.readAllStandardOutput();
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return false;
    *out = data;
    return true;
}

// --- Debian package stanzas ---

struct Package
{
    QByteArray name;
    QByteArray version;
    QByteArray summary;
    QByteArray homepage;
    QByteArray section;
    QByteArray tags;
    QByteArray relations; // Depends, Pre-Depends and Recommends, comma separated
    bool removed = false; // dpkg's status file lists removed packages whose settings remain
    bool installed = false; // read from dpkg's status file itself
};

// Lists the package names in a relation field, each name once and never the package itself, with
// alternatives flattened. For example, "libc6 (>= 2.34), foo | bar:any" gives libc6, foo and bar.
QList<QByteArray> relationNames(const QByteArray &relations, const QByteArray &self)
{
    QList<QByteArray> names;
    for (const QByteArray &clause : relations.split(',')) {
        for (const QByteArray &alt : clause.split('|')) {
            QByteArray n = alt.trimmed();
            // Cutting at the first blank, then at "(" and at ":", strips version constraints
            // written with or without a space, along with architecture qualifiers.
            const qsizetype cut = n.indexOf(' ');
            if (cut >= 0)
                n.truncate(cut);
            const qsizetype paren = n.indexOf('(');
            if (paren >= 0)
                n.truncate(paren);
            const qsizetype colon = n.indexOf(':');
            if (colon >= 0)
                n.truncate(colon);
            if (!n.isEmpty() && n != self && !names.contains(n))
                names += n;
        }
    }
    return names;
}

// A desktop entry shipped in "gimp-data" or "vim-common" shows the program of "gimp" or "vim".
QHash<QByteArray, DesktopApplication> creditedApplications(
    const LocalSoftware &local, const QHash<QByteArray, qsizetype> &byName)
{
    // Keys of local.applications are package names. When several packages credit one program,
    // their words are joined with a space, and the program counts as graphical if any of them is.
    QHash<QByteArray, DesktopApplication> out;
    for (auto it = local.applications.cbegin(); it != local.applications.cend(); ++it) {
        QByteArray name = it.key();
        // Only the first suffix whose remainder is a known package is removed. Otherwise the name
        // stays, so an entry of "foo-data" with no "foo" stanza credits "foo-data".
        for (const char *suffix : { "-common", "-data", "-bin", "-core", "-shared" }) {
            if (name.endsWith(suffix)
                && byName.contains(name.left(name.size() - qsizetype(qstrlen(suffix))))) {
                name.chop(qsizetype(qstrlen(suffix)));
                break;
            }
        }
        DesktopApplication &app = out[name];
        app.words = QString(app.words + QLatin1Char(' ') + it->words).trimmed();
        app.graphical = app.graphical || it->graphical;
    }
    return out;
}

QString tagWords(const QByteArray &tags)
{
    QStringList words;
    for (const QByteArray &t : tags.split(',')) {
        const QByteArray tag = t.trimmed();
        const qsizetype sep = tag.indexOf("::");
        QByteArray value = sep >= 0 ? tag.mid(sep + 2) : tag;
        value.replace(':', ' ').replace('-', ' ').replace('_', ' ');
        if (!value.isEmpty() && value != "TODO")
            words += QString::fromUtf8(value);
    }
    return words.join(QLatin1Char(' '));
}

// --- CSV ---

QList<QStringList> csvRows(const QString &text)
{
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    bool fieldStarted = false;
    const qsizetype n = text.size();
    // A quote opens quoting only at the start of a field, a doubled quote inside quotes is a
    // literal quote, and newlines inside quotes stay in the field. For example, a,"b ""c""", gives
    // a, b "c" and an empty last field.
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < n && text.at(i + 1) == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
            continue;
        }
        if (c == QLatin1Char('"') && !fieldStarted) {
            quoted = true;
            fieldStarted = true;
        } else if (c == QLatin1Char(',')) {
            row += field;
            field.clear();
            fieldStarted = false;
        } else if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            // Blank lines make no row, while a line holding only a comma makes a row of two empty
            // fields.
            if (!row.isEmpty() || fieldStarted || !field.isEmpty()) {
                row += field;
                rows += row;
            }
            row.clear();
            field.clear();
            fieldStarted = false;
        } else {
            field += c;
            fieldStarted = true;
        }
    }
    // The last row need not end with a newline.
    if (!row.isEmpty() || fieldStarted || !field.isEmpty()) {
        row += field;
        rows += row;
    }
    return rows;
}

// The trimmed Latin-1 text is compared whole. Request letters are accepted except the people
// letter, and the page's kids letter is mapped to the request's kids letter.
bool csvType(const QString &letter, QByteArray *type)
{
    // A type letter as a request or a page names it; people come from address books only.
    const QByteArray t = letter.trimmed().toLatin1();
    if (t == protocol::typeletter::KidsOnPage) {
        *type = protocol::typeletter::Kids;
        return true;
    }
    if (t == protocol::typeletter::People || !protocol::isRequestLetter(t))
        return false;
    *type = t;
    return true;
}

// --- vCard ---

QString vcardUnescape(const QString &v)
{
    // "\n" and "\N" become a newline, and any other escaped character stands for itself, so "\,"
    // gives ",". A lone trailing backslash is kept.
    QString out;
    for (qsizetype i = 0; i < v.size(); ++i) {
        if (v.at(i) == QLatin1Char('\\') && i + 1 < v.size()) {
            const QChar n = v.at(++i);
            out += (n == QLatin1Char('n') || n == QLatin1Char('N')) ? QChar(QLatin1Char('\n')) : n;
        } else {
            out += v.at(i);
        }
    }
    return out;
}

// Splits a structured value at unescaped ";".
QStringList vcardComponents(const QString &v)
{
    QStringList parts;
    QString cur;
    for (qsizetype i = 0; i < v.size(); ++i) {
        // Escape pairs are copied through untouched so that an escaped ";" does not split; each
        // part is unescaped and trimmed only after the split. For example, "Doe;John;;;" gives
        // Doe, John and three empty parts.
        if (v.at(i) == QLatin1Char('\\') && i + 1 < v.size()) {
            cur += v.at(i);
            cur += v.at(++i);
        } else if (v.at(i) == QLatin1Char(';')) {
            parts += vcardUnescape(cur).trimmed();
            cur.clear();
        } else {
            cur += v.at(i);
        }
    }
    parts += vcardUnescape(cur).trimmed();
    return parts;
}

// "=" followed by two hex digits becomes that byte, and an "=" without a valid pair is copied as
// it is. Soft line breaks have already been joined by the unfolding in parseVCards.
QByteArray quotedPrintable(const QByteArray &in)
{
    QByteArray out;
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in.at(i) == '=' && i + 2 < in.size()) {
            bool ok = false;
            const int v = in.mid(i + 1, 2).toInt(&ok, 16);
            if (ok) {
                out += char(v);
                i += 2;
                continue;
            }
        }
        out += in.at(i);
    }
    return out;
}

} // namespace

SourceFormat detectFormat(const QString &path, const QByteArray &head)
{
    // Content is sniffed in the first 4096 bytes before the file name is looked at, with vCard
    // winning over feed and feed over package list. So a ".csv" whose start contains "<rss" is
    // read as a feed. The vCard and feed markers match in any case, but "Package:" matches only as
    // written, at a line start.
    const QByteArray h = head.left(4096);
    const QByteArray lower = h.toLower();
    if (lower.contains("begin:vcard"))
        return SourceFormat::VCard;
    if (lower.contains("<rss") || lower.contains("<feed") || lower.contains("<rdf:rdf"))
        return SourceFormat::Feed;
    if (h.startsWith("Package:") || h.contains("\nPackage:"))
        return SourceFormat::DebianPackages;
    const QString name = QFileInfo(path).fileName().toLower();
    if (name.endsWith(QLatin1String(".csv")))
        return SourceFormat::Csv;
    if (name.endsWith(QLatin1String(".vcf")) || name.endsWith(QLatin1String(".vcard")))
        return SourceFormat::VCard;
    if (name.endsWith(QLatin1String(".rss")) || name.endsWith(QLatin1String(".atom"))
        || name.endsWith(QLatin1String(".xml")))
        return SourceFormat::Feed;
    // The name is lowered first, so "_Packages" matches too.
    if (name.contains(QLatin1String("_packages")))
        return SourceFormat::DebianPackages;
    return SourceFormat::Unknown;
}

bool readSourceBytes(const QString &path, QByteArray *data, QString *error)
{
    // Anything but a regular file, a directory included, reports "no such file". error is written
    // only on failure and data only on success.
    if (!QFileInfo(path).isFile()) {
        *error = QStringLiteral("no such file");
        return false;
    }
    if (!isCompressed(path)) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            *error = f.errorString();
            return false;
        }
        *data = f.readAll();
        return true;
    }
    // apt-helper cat-file is tried first when present and executable. If it fails, the matching
    // tool found on PATH is run instead.
    const QString aptHelper = QStringLiteral("/usr/lib/apt/apt-helper");
    if (QFileInfo(aptHelper).isExecutable() && runToBytes(aptHelper, {QStringLiteral("cat-file"), path}, data))
        return true;
    const QString tool = QStandardPaths::findExecutable(decompressorFor(path));
    if (!tool.isEmpty() && runToBytes(tool, {path}, data))
        return true;
    *error = QStringLiteral("cannot unpack the compressed file");
    return false;
}

ImportResult parseDebianPackages(const QByteArray &data, const LocalSoftware &local)
{
    ImportResult r;
    r.kind = QStringLiteral("debian");
    QList<Package> packages;
    QHash<QByteArray, qsizetype> byName;

    Package cur;
    QByteArray *continued = nullptr; // field that takes continuation lines
    // Closes a stanza. Removed packages are dropped, and a named stanza is added or replaces the
    // earlier stanza of that name at its first position. A nameless stanza with a description
    // counts as skipped. The current stanza and the continuation target are then reset.
    auto finish = [&]() {
        if (cur.removed) {
            // Not on this machine any more: not a result, and no dependent of anything.
        } else if (!cur.name.isEmpty()) {
            auto it = byName.find(cur.name);
            if (it == byName.end()) {
                byName.insert(cur.name, packages.size());
                packages += cur;
            } else {
                packages[*it] = cur; // a later stanza of the same package wins
            }
        } else if (!cur.summary.isEmpty()) {
            ++r.skipped;
        }
        cur = Package();
        continued = nullptr;
    };

    qsizetype pos = 0;
    const qsizetype n = data.size();
    // Lines are walked as views into data, without copies. CR LF endings are accepted, and a last
    // line without a newline is still read.
    while (pos < n) {
        qsizetype end = data.indexOf('\n', pos);
        if (end < 0)
            end = n;
        QByteArrayView line(data.constData() + pos, end - pos);
        if (line.endsWith('\r'))
            line.chop(1);
        pos = end + 1;
        if (line.trimmed().isEmpty()) {
            finish();
            continue;
        }
        // Continuation lines extend only Tag and the relation fields. For any other field
        // continued is null and the line is dropped.
        if (line.front() == ' ' || line.front() == '\t') {
            if (continued)
                *continued += ' ' + line.trimmed().toByteArray();
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        // Every new field line ends the previous field's continuation, even a line whose field is
        // not parsed.
        continued = nullptr;
        // Lines without a field name before a colon are ignored.
        if (colon <= 0)
            continue;
        const QByteArrayView field = line.first(colon);
        const QByteArray value = line.sliced(colon + 1).trimmed().toByteArray();
        if (field == "Package") {
            cur.name = value;
        } else if (field == "Version") {
            cur.version = value;
        } else if (field == "Description") {
            cur.summary = value; // the first line is the summary; the long text is not shown
        } else if (field == "Homepage") {
            cur.homepage = value;
        } else if (field == "Status") {
            // "install ok installed", "deinstall ok config-files", ...: the last word is the state.
            cur.removed = !value.endsWith(" installed");
            // A stanza without Status, as in a plain package list, is neither removed nor
            // installed.
            cur.installed = !cur.removed;
        } else if (field == "Section") {
            cur.section = value;
        } else if (field == "Tag") {
            cur.tags = value;
            continued = &cur.tags;
        } else if (field == "Depends" || field == "Pre-Depends" || field == "Recommends") {
            if (!cur.relations.isEmpty())
                cur.relations += ',';
            cur.relations += value;
            continued = &cur.relations;
        }
    }
    finish();

    const QHash<QByteArray, DesktopApplication> applications = creditedApplications(local, byName);
    QList<PackageRole> roles;
    roles.reserve(packages.size());
    for (const Package &p : std::as_const(packages)) {
        const auto app = applications.constFind(p.name);
        // Only the section's last path part is used, so "non-free/games" gives "games"; a section
        // without "/" is taken whole, since lastIndexOf returns -1. A credited program with a
        // window marks a desktop entry, one without a window a terminal entry, and no credited
        // program marks neither.
        PackageFacts facts { p.name, p.section.mid(p.section.lastIndexOf('/') + 1), p.tags, p.summary };
        facts.desktopEntry = app != applications.cend() && app->graphical;
        facts.terminalEntry = app != applications.cend() && !app->graphical;
        roles += classifyPackage(facts);
    }
    // Popularity that means something to a person: being part of Debian's desktops and tasks
    // (their metapackages), and programs with a window that need it. Libraries needed by
    // hundreds of other libraries gain nothing. Counted over the final stanzas, so a package
    // listed twice counts once.
    QHash<QByteArray, double> popularity;
    for (qsizetype i = 0; i < packages.size(); ++i) {
        const Package &p = packages.at(i);
        const QByteArray section = p.section.mid(p.section.lastIndexOf('/') + 1);
        // For example, a package in section "metapackages" that depends on foo and recommends bar
        // gives each of them 4. An Application that depends on foo adds 1, so foo ends at 5.
        const double weight = section == "metapackages" || section == "tasks" ? 4.0
            : roles.at(i) == PackageRole::Application                         ? 1.0
                                                                              : 0.0;
        if (weight > 0)
            for (const QByteArray &n : relationNames(p.relations, p.name))
                popularity[n] += weight;
    }

    r.docs.reserve(packages.size());
    for (qsizetype i = 0; i < packages.size(); ++i) {
        const Package &p = packages.at(i);
        Document d;
        d.type = protocol::typeletter::Software;
        d.title = QString::fromUtf8(p.name);
        QString section = QString::fromUtf8(p.section);
        if (section.contains(QLatin1Char('/')))
            section = section.section(QLatin1Char('/'), -1);
        // A package is installed if dpkg's status said so or local.installed lists its name; the
        // second test is the only one for lists without Status.
        d.installed = p.installed || local.installed.contains(p.name);
        QStringList lines;
        if (!p.summary.isEmpty())
            lines += QString::fromUtf8(p.summary);
        // With version 1.2-3, section games and installed, the second line reads "Debian package,
        // version 1.2-3, section games, installed" under the summary.
        QString about = QStringLiteral("Debian package");
        if (!p.version.isEmpty())
            about += QStringLiteral(", version ") + QString::fromUtf8(p.version);
        if (!section.isEmpty())
            about += QStringLiteral(", section ") + section;
        if (d.installed)
            about += QStringLiteral(", installed");
        lines += about;
        d.description = lines.join(QLatin1Char('\n'));
        QStringList keywords { section, tagWords(p.tags), tagKeywords(p.tags), nameVariants(d.title),
            applications.value(p.name).words };
        // Empty parts are removed before the join, so no doubled blanks appear.
        keywords.removeAll(QString());
        d.keywords = keywords.join(QLatin1Char(' '));
        // Only http and https homepages are linked. Otherwise the package's page on
        // packages.debian.org is used, with the name percent-encoded.
        const QUrl home(QString::fromUtf8(p.homepage));
        if (home.isValid() && (home.scheme() == QLatin1String("http") || home.scheme() == QLatin1String("https")))
            d.url = home.toString();
        else
            d.url = QStringLiteral("https://packages.debian.org/") + QString::fromUtf8(QUrl::toPercentEncoding(d.title));
        d.popularity = popularity.value(p.name);
        d.role = roles.at(i);
        d.nameKey = packageNameKey(d.title);
        r.docs += d;
    }
    // A list whose stanzas were all removed packages also gets this error, since removed packages
    // are not counted as skipped.
    if (r.docs.isEmpty() && r.skipped == 0)
        r.error = QStringLiteral("no package stanzas found");
    return r;
}

ImportResult parseFeed(const QByteArray &data)
{
    ImportResult r;
    r.kind = QStringLiteral("feed");
    const FeedParse parse = parseFeedDocument(data);
    r.docs = feedDocuments(parse.link, parse.items);
    // Dropped feed items count as skipped, and the parser's error is passed on even when some
    // items were read.
    r.skipped = parse.dropped;
    r.error = parse.error;
    return r;
}

ImportResult parseVCards(const QByteArray &data)
{
    ImportResult r;
    r.kind = QStringLiteral("vcard");

    // Unfold: a line that starts with a blank or tab continues the previous one; a quoted-
    // printable line ending in "=" continues on the next.
    QList<QByteArray> lines;
    for (QByteArray l : data.split('\n')) {
        if (l.endsWith('\r'))
            l.chop(1);
        // Only the one leading blank or tab is removed from a folded line.
        if (!lines.isEmpty() && (l.startsWith(' ') || l.startsWith('\t'))) {
            lines.last() += l.mid(1);
        } else if (!lines.isEmpty() && lines.last().endsWith('=')
                   && lines.last().toUpper().contains("QUOTED-PRINTABLE")) {
            lines.last().chop(1);
            lines.last() += l;
        } else {
            lines += l;
        }
    }

    Document d;
    bool inCard = false;
    QString formatted;
    // Properties are handled only between BEGIN:VCARD and END. Lines outside a card and lines
    // without a name before ":" are ignored, and a card with no END is never added.
    for (const QByteArray &raw : std::as_const(lines)) {
        const qsizetype colon = raw.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray nameAndParams = raw.left(colon);
        QList<QByteArray> params = nameAndParams.split(';');
        QByteArray name = params.takeFirst().trimmed().toUpper();
        const qsizetype dot = name.indexOf('.'); // group prefix, "item1.EMAIL"
        if (dot >= 0)
            name = name.mid(dot + 1);
        QByteArray valueBytes = raw.mid(colon + 1);
        // The QUOTED-PRINTABLE parameter is found anywhere in the name and parameters, in any
        // case. Decoding happens before the bytes are read as UTF-8.
        if (nameAndParams.toUpper().contains("QUOTED-PRINTABLE"))
            valueBytes = quotedPrintable(valueBytes);
        const QString value = QString::fromUtf8(valueBytes);

        if (name == "BEGIN" && value.trimmed().compare(QLatin1String("VCARD"), Qt::CaseInsensitive) == 0) {
            inCard = true;
            d = Document();
            d.type = protocol::typeletter::People;
            formatted.clear();
            continue;
        }
        if (!inCard)
            continue;
        // At END, a card without an N family name takes the last word of FN, so "Jo Example" gives
        // "Example"; a card with neither is skipped. The title prefers FN, and otherwise joins
        // first and family name.
        if (name == "END") {
            inCard = false;
            if (d.lastName.isEmpty() && !formatted.isEmpty())
                d.lastName = formatted.section(QLatin1Char(' '), -1);
            if (d.lastName.isEmpty()) {
                ++r.skipped;
                continue;
            }
            d.title = !formatted.isEmpty() ? formatted
                                           : QStringList{d.firstName, d.lastName}.join(QLatin1Char(' ')).trimmed();
            r.docs += d;
        } else if (name == "N") {
            const QStringList c = vcardComponents(value);
            d.lastName = c.value(0);
            d.firstName = c.value(1);
        } else if (name == "FN") {
            formatted = vcardUnescape(value).simplified();
        } else if (name == "ORG") {
            d.org = vcardComponents(value).value(0);
        } else if (name == "EMAIL") {
            // Only the first EMAIL, URL and ADR of a card are kept.
            if (d.email.isEmpty())
                d.email = vcardUnescape(value).trimmed();
        } else if (name == "URL") {
            if (d.url.isEmpty())
                d.url = vcardUnescape(value).trimmed();
        } else if (name == "ADR") {
            // For example, ";;12 High St;Town;Region;123;Land" gives the address lines "12 High
            // St", "Town, Region 123" and "Land", with city Town and state Region.
            if (d.address.isEmpty()) {
                const QStringList c = vcardComponents(value);
                // post office box; extended; street; locality; region; postal code; country
                d.city = c.value(3);
                d.state = c.value(4);
                QStringList addr;
                for (const QString &part : {c.value(0), c.value(1), c.value(2)})
                    if (!part.isEmpty())
                        addr += part;
                QString town = c.value(3);
                if (!c.value(4).isEmpty())
                    town += (town.isEmpty() ? QString() : QStringLiteral(", ")) + c.value(4);
                if (!c.value(5).isEmpty())
                    town += (town.isEmpty() ? QString() : QStringLiteral(" ")) + c.value(5);
                if (!town.isEmpty())
                    addr += town;
                if (!c.value(6).isEmpty())
                    addr += c.value(6);
                d.address = addr.join(QLatin1Char('\n'));
            }
        }
    }
    if (r.docs.isEmpty() && r.skipped == 0)
        r.error = QStringLiteral("no vCards found");
    return r;
}

ImportResult parseCsv(const QByteArray &data)
{
    ImportResult r;
    r.kind = QStringLiteral("csv");
    QByteArray bytes = data;
    // A UTF-8 byte order mark is dropped so that the first cell compares cleanly with "type".
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    const QList<QStringList> rows = csvRows(QString::fromUtf8(bytes));
    bool first = true;
    for (const QStringList &row : rows) {
        // Only the very first row can be a header, and only when its first cell is "type" in any
        // case. Rows whose first cell starts with "#" are comments and are neither read nor
        // counted.
        const bool header = first && row.value(0).trimmed().compare(QLatin1String("type"), Qt::CaseInsensitive) == 0;
        first = false;
        if (header || row.value(0).trimmed().startsWith(QLatin1Char('#')))
            continue;
        Document d;
        // The columns are type, title, url and description, then optional platform and popularity.
        // Rows with fewer than four columns, an unaccepted type or an empty title count as
        // skipped.
        if (row.size() < 4 || !csvType(row.at(0), &d.type) || row.at(1).trimmed().isEmpty()) {
            ++r.skipped;
            continue;
        }
        d.title = row.at(1).simplified();
        d.url = row.at(2).trimmed();
        QStringList paras;
        // The description keeps one paragraph per non-blank line, each with its blanks simplified.
        for (const QString &p : row.at(3).split(QLatin1Char('\n')))
            if (!p.trimmed().isEmpty())
                paras += p.simplified();
        d.description = paras.join(QLatin1Char('\n'));
        d.platform = row.value(4).trimmed();
        // A missing or non-numeric popularity becomes 0.
        d.popularity = row.value(5).trimmed().toDouble();
        r.docs += d;
    }
    // Unlike the other parsers, a CSV that yields no documents sets no error.
    return r;
}

// Reads the file, unpacking it if it is compressed, then picks the parser from its content and
// name and returns that parser's result. Read failures and unknown formats come back with only
// error set.
ImportResult importSource(const QString &path, const LocalSoftware &local)
{
    ImportResult r;
    QByteArray data;
    QString error;
    if (!readSourceBytes(path, &data, &error)) {
        r.error = error;
        return r;
    }
    switch (detectFormat(path, data)) {
    case SourceFormat::DebianPackages:
        return parseDebianPackages(data, local);
    case SourceFormat::Feed: return parseFeed(data);
    case SourceFormat::VCard: return parseVCards(data);
    case SourceFormat::Csv: return parseCsv(data);
    case SourceFormat::Unknown: break;
    }
    r.error = QStringLiteral("unknown file format (expected a package list, a feed, vCards or CSV)");
    return r;
}

} // namespace server
