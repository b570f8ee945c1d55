// Installed packages, desktop entries and AppStream metainfo of this machine.
#include "server/localsoftware.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QXmlStreamReader>

namespace server {

namespace {

// "TextEditor" is "Text Editor" to a person.
QString splitCamelCase(const QString &s)
{
    // Splits only where a lower-case letter meets a capital, so "TextEditor" becomes "Text
    // Editor", while "XMLEditor" has no such pair and stays as it is.
    static const QRegularExpression boundary(QStringLiteral("([a-z])([A-Z])"));
    // A copy, because QString::replace changes the string in place and s is const.
    QString out = s;
    return out.replace(boundary, QStringLiteral("\\1 \\2"));
}

// Splits a desktop-file list such as "Utility;TextEditor;" into words: "Utility Text Editor".
// Empty items are dropped.
QString listWords(const QString &value)
{
    QStringList words;
    for (const QString &w : value.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        words += splitCamelCase(w.trimmed());
    return words.join(QLatin1Char(' '));
}

// Gives the names of installed packages from a dpkg status file, whose stanzas are separated by
// blank lines. If the file cannot be opened, the set is empty.
QSet<QByteArray> installedPackages(const QString &status)
{
    QSet<QByteArray> out;
    QFile f(status);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    QByteArray name;
    bool installed = false;
    const auto finish = [&]() {
        if (!name.isEmpty() && installed)
            out.insert(name);
        name.clear();
        installed = false;
    };
    while (!f.atEnd()) {
        const QByteArray line = f.readLine().trimmed();
        if (line.isEmpty())
            finish();
        else if (line.startsWith("Package:"))
            name = line.mid(8).trimmed();
        else if (line.startsWith("Status:"))
            installed = line.endsWith(" installed");
    }
    // Handles the last stanza, which may not end with a blank line.
    finish();
    return out;
}

// The package that installed each desktop entry or metainfo file, by the file's name.
QHash<QString, QByteArray> owners(const QString &dpkgInfo)
{
    QHash<QString, QByteArray> out;
    const QDir dir(dpkgInfo);
    for (const QFileInfo &list : dir.entryInfoList({ QStringLiteral("*.list") }, QDir::Files)) {
        QFile f(list.filePath());
        if (!f.open(QIODevice::ReadOnly))
            continue;
        // completeBaseName drops only ".list". The architecture suffix after ':' is cut below.
        QByteArray package = list.completeBaseName().toUtf8();
        const qsizetype colon = package.indexOf(':'); // "name:amd64.list"
        if (colon >= 0)
            package.truncate(colon);
        while (!f.atEnd()) {
            const QByteArray line = f.readLine().trimmed();
            // Only desktop entries and metainfo files from these two folders are recorded. Owners
            // are keyed by bare file name, so if two packages list the same name, the list read
            // later wins.
            if ((line.startsWith("/usr/share/applications/") && line.endsWith(".desktop"))
                || (line.startsWith("/usr/share/metainfo/") && line.endsWith(".xml")))
                out.insert(QFileInfo(QString::fromUtf8(line)).fileName(), package);
        }
    }
    return out;
}

// Adds the words of an application's desktop entry to its package. Only lines in the [Desktop
// Entry] group count, so action groups are ignored.
void readDesktopEntry(const QString &path, const QByteArray &owner, LocalSoftware *out)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return;
    bool inEntry = false;
    bool application = false;
    bool hidden = false;
    bool terminal = false;
    QStringList words;
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Skips lines outside the entry, lines with no '=' or an empty key, and comment lines.
        if (!inEntry || eq <= 0 || line.startsWith(QLatin1Char('#')))
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        // Localized keys ("Name[de]") are left out: the lists' summaries are English too.
        if (key == QLatin1String("Type"))
            application = value == QLatin1String("Application");
        else if (key == QLatin1String("NoDisplay") || key == QLatin1String("Hidden"))
            hidden = hidden || value == QLatin1String("true");
        else if (key == QLatin1String("Terminal"))
            terminal = value == QLatin1String("true");
        else if (key == QLatin1String("Name") || key == QLatin1String("GenericName")
            || key == QLatin1String("Comment"))
            words += value;
        else if (key == QLatin1String("Keywords") || key == QLatin1String("Categories"))
            words += listWords(value);
    }
    // A single NoDisplay=true or Hidden=true hides the entry, and so does any Type other than
    // Application.
    if (!application || hidden)
        return;
    DesktopApplication &app = out->applications[owner];
    // The words are merged with those of earlier files of the same package. trimmed removes the
    // space that an empty earlier value would leave, so "" plus "Foo" becomes "Foo".
    app.words = QStringList { app.words, words.join(QLatin1Char(' ')) }.join(QLatin1Char(' ')).trimmed();
    // The package counts as graphical if any of its entries is not Terminal=true.
    app.graphical = app.graphical || !terminal;
}

// Reads an AppStream component. depth follows the nesting, and a root element other than component
// ends the read without adding anything.
void readMetainfo(const QString &path, const QByteArray &fileOwner, LocalSoftware *out)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return;
    QXmlStreamReader xml(&f);
    QString type;
    QByteArray owner = fileOwner;
    QStringList words;
    int depth = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement()) {
            --depth;
            continue;
        }
        if (!xml.isStartElement())
            continue;
        ++depth;
        const QStringView name = xml.name();
        if (depth == 1) {
            if (name != QLatin1String("component"))
                return;
            type = xml.attributes().value(QLatin1String("type")).toString();
            continue;
        }
        // Elements without xml:lang are taken as the untranslated text. Categories are taken
        // whatever their language.
        const bool english = xml.attributes().value(QLatin1String("xml:lang")).isEmpty();
        if (name == QLatin1String("pkgname")) {
            owner = xml.readElementText().trimmed().toUtf8();
            // readElementText consumes the end tag, so the loop never sees it. Each such branch
            // lowers depth itself to keep the count right.
            --depth;
        } else if (english
            && (name == QLatin1String("name") || name == QLatin1String("summary")
                || name == QLatin1String("keyword"))) {
            words += xml.readElementText().simplified();
            --depth;
        } else if (name == QLatin1String("category")) {
            words += splitCamelCase(xml.readElementText().trimmed());
            --depth;
        } else if (name == QLatin1String("description") || name == QLatin1String("releases")
            || name == QLatin1String("screenshots")) {
            // Skipped whole, so that the paragraphs, release notes and captions nested inside add
            // no words.
            xml.skipCurrentElement();
            --depth;
        }
    }
    // "desktop" is counted as graphical as well. console-application is kept with graphical false,
    // and any other type is ignored.
    const bool graphical = type == QLatin1String("desktop-application") || type == QLatin1String("desktop");
    if (owner.isEmpty() || (!graphical && type != QLatin1String("console-application")))
        return;
    DesktopApplication &app = out->applications[owner];
    app.words = QStringList { app.words, words.join(QLatin1Char(' ')) }.join(QLatin1Char(' ')).trimmed();
    app.graphical = app.graphical || graphical;
}

} // namespace

LocalSoftwarePaths LocalSoftwarePaths::system()
{
    return { QStringLiteral("/var/lib/dpkg/status"), QStringLiteral("/var/lib/dpkg/info"),
        { QStringLiteral("/usr/share/applications") }, { QStringLiteral("/usr/share/metainfo") } };
}

// Desktop entries that no package owns are skipped. Metainfo files are read even without an owner,
// because their pkgname element can supply one.
LocalSoftware readLocalSoftware(const LocalSoftwarePaths &paths)
{
    LocalSoftware out;
    out.installed = installedPackages(paths.dpkgStatus);
    const QHash<QString, QByteArray> owner = owners(paths.dpkgInfo);
    for (const QString &folder : paths.applications) {
        for (const QFileInfo &entry :
            QDir(folder).entryInfoList({ QStringLiteral("*.desktop") }, QDir::Files)) {
            const QByteArray package = owner.value(entry.fileName());
            if (!package.isEmpty())
                readDesktopEntry(entry.filePath(), package, &out);
        }
    }
    for (const QString &folder : paths.metainfo) {
        for (const QFileInfo &entry : QDir(folder).entryInfoList({ QStringLiteral("*.xml") }, QDir::Files))
            readMetainfo(entry.filePath(), owner.value(entry.fileName()), &out);
    }
    return out;
}

} // namespace server
