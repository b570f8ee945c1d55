// Package roles from Debian's own fields, the words people use for them, and what a search asks for.
#include "server/packageclass.h"

#include <QRegularExpression>
#include <cmath>

namespace server {

namespace {

// Stops at the first suffix that matches.
bool endsWithAny(QByteArrayView s, std::initializer_list<const char *> ends)
{
    for (const char *e : ends)
        if (s.endsWith(e))
            return true;
    return false;
}

bool startsWithAny(QByteArrayView s, std::initializer_list<const char *> starts)
{
    for (const char *b : starts)
        if (s.startsWith(b))
            return true;
    return false;
}

// An exact comparison, so the tag must already be trimmed; splitTags sees to that.
bool hasTag(const QList<QByteArray> &tags, const char *tag)
{
    for (const QByteArray &t : tags)
        if (t == tag)
            return true;
    return false;
}

// Splits a comma list and trims each part, dropping empty ones: "a, b,,c" gives a, b and c.
QList<QByteArray> splitTags(const QByteArray &tags)
{
    QList<QByteArray> out;
    for (const QByteArray &t : tags.split(',')) {
        const QByteArray tag = t.trimmed();
        if (!tag.isEmpty())
            out += tag;
    }
    return out;
}

// Sections whose packages are a language's modules rather than programs.
constexpr const char *kLanguageSections[] = { "python", "perl", "ruby", "javascript", "java", "golang",
    "rust", "haskell", "ocaml", "php", "gnu-r", "lisp", "cli-mono", "introspection", "zope" };
// Shared by classifyPackage, which marks such packages as bindings, and askedRoles, which treats a
// search word with these prefixes as a request for bindings.
constexpr std::initializer_list<const char *> kBindingPrefixes = { "python3-", "python-", "ruby-", "node-",
    "libjs-", "golang-", "librust-", "libghc-", "elpa-", "r-cran-", "r-bioc-", "r-other-", "php-", "lua-",
    "gir1.2-", "libocaml", "ocaml-", "cl-", "haskell-", "octave-", "perl-", "tcl-", "jruby-" };
// Sections of programs: a package there that is nothing else is something to run.
constexpr const char *kProgramSections[] = { "graphics", "video", "sound", "editors", "web", "mail", "games",
    "gnome", "kde", "xfce", "x11", "gnustep", "net", "utils", "admin", "text", "science", "math", "hamradio",
    "comm", "electronics", "database", "vcs", "news", "education", "shells", "misc", "tex", "httpd",
    "otherosfs", "interpreters", "devel" };
// Sections of graphical programs, where a name starting with "lib" is not a library ("libreoffice").
constexpr const char *kDesktopSections[]
    = { "graphics", "video", "sound", "editors", "web", "mail", "games", "gnome", "kde", "xfce", "x11" };

// Whole-string equality with each entry, so "python3" does not match the section "python".
template <size_t N> bool inList(QByteArrayView s, const char *const (&list)[N])
{
    for (const char *x : list)
        if (s == x)
            return true;
    return false;
}

// The word boundaries catch "plugins" and "add-on" but not "plugged" or "extensionless".
bool summarySaysPlugin(const QString &summary)
{
    static const QRegularExpression re(QStringLiteral("\\b(plugins?|plug-ins?|add-?ons?|extensions?)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return summary.contains(re);
}

// "files" must follow one of the listed words, so "foo - common files" and "Qt integration" match
// while "shared libraries" does not.
bool summarySaysShared(const QString &summary)
{
    static const QRegularExpression re(
        QStringLiteral(
            "\\b(common|data|shared|arch-dependent|arch-independent|architecture-independent|support|"
            "runtime) files\\b|\\bintegration\\b|\\(common\\)|- common\\b|- core\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return summary.contains(re);
}

// Debtags "use::" facets and what a person calls a program that does it.
struct Word {
    const char *tag;
    const char *words;
};
// Looked up by exact tag; every entry whose tag matches adds its words, so one tag may add several
// words and one word may come from several tags.
constexpr Word kTagWords[] = {
    { "use::editing", "editor" },
    { "use::viewing", "viewer" },
    { "use::playing", "player" },
    { "use::browsing", "browser" },
    { "use::organizing", "organizer manager" },
    { "use::converting", "converter" },
    { "use::downloading", "downloader" },
    { "use::chatting", "chat messenger" },
    { "use::monitor", "monitor" },
    { "use::compressing", "archiver" },
    { "use::timekeeping", "calendar clock" },
    { "use::scanning", "scanner" },
    { "use::gameplaying", "game" },
    { "use::synchronizing", "sync" },
    { "use::analysing", "analyzer" },
    { "use::comparing", "diff" },
    { "use::measuring", "meter" },
    { "use::simulating", "simulator" },
    { "works-with::image", "image picture photo graphics" },
    { "works-with::image:vector", "vector" },
    { "works-with::audio", "audio music sound" },
    { "works-with::video", "video movie" },
    { "works-with::mail", "email mail" },
    { "works-with::3dmodel", "3d model" },
    { "works-with::people", "contacts" },
    { "works-with::music-notation", "score" },
    { "works-with::db", "database" },
    { "works-with::spreadsheet", "spreadsheet" },
    { "works-with::im", "chat" },
    { "works-with::calendar", "calendar" },
    { "web::browser", "web browser" },
    { "sound::player", "music audio player" },
    { "network::client", "client" },
    { "protocol::bittorrent", "torrent" },
    { "x11::terminal", "terminal emulator" },
};

// Words that ask for a part rather than a program.
struct Ask {
    const char *word;
    RoleMask roles;
};
// Asking for a library also admits development packages, since both usually answer a search for
// "lib".
constexpr RoleMask kLib = roleBit(PackageRole::Library) | roleBit(PackageRole::Development);
constexpr RoleMask kBinding = roleBit(PackageRole::Binding);
// Compared with each search word after lowercasing, whole word only; even one-letter "r" and "go"
// mark a search as asking for bindings.
constexpr Ask kAskWords[] = {
    { "lib", kLib },
    { "library", kLib },
    { "libraries", kLib },
    { "dev", kLib },
    { "devel", kLib },
    { "development", kLib },
    { "header", kLib },
    { "headers", kLib },
    { "sdk", kLib },
    { "doc", roleBit(PackageRole::Documentation) },
    { "docs", roleBit(PackageRole::Documentation) },
    { "documentation", roleBit(PackageRole::Documentation) },
    { "manual", roleBit(PackageRole::Documentation) },
    { "handbook", roleBit(PackageRole::Documentation) },
    { "data", roleBit(PackageRole::Data) },
    { "common", roleBit(PackageRole::Common) },
    { "plugin", roleBit(PackageRole::Plugin) },
    { "plugins", roleBit(PackageRole::Plugin) },
    { "plug-in", roleBit(PackageRole::Plugin) },
    { "plug-ins", roleBit(PackageRole::Plugin) },
    { "extension", roleBit(PackageRole::Plugin) },
    { "extensions", roleBit(PackageRole::Plugin) },
    { "addon", roleBit(PackageRole::Plugin) },
    { "addons", roleBit(PackageRole::Plugin) },
    { "add-on", roleBit(PackageRole::Plugin) },
    { "add-ons", roleBit(PackageRole::Plugin) },
    { "debug", roleBit(PackageRole::Debug) },
    { "dbg", roleBit(PackageRole::Debug) },
    { "symbols", roleBit(PackageRole::Debug) },
    { "translation", roleBit(PackageRole::Translation) },
    { "translations", roleBit(PackageRole::Translation) },
    { "l10n", roleBit(PackageRole::Translation) },
    { "dictionary", roleBit(PackageRole::Translation) },
    { "spelling", roleBit(PackageRole::Translation) },
    { "hyphenation", roleBit(PackageRole::Translation) },
    { "thesaurus", roleBit(PackageRole::Translation) },
    { "transitional", roleBit(PackageRole::Transitional) },
    { "python", kBinding },
    { "python3", kBinding },
    { "perl", kBinding },
    { "ruby", kBinding },
    { "node", kBinding },
    { "nodejs", kBinding },
    { "javascript", kBinding },
    { "js", kBinding },
    { "java", kBinding },
    { "go", kBinding },
    { "golang", kBinding },
    { "rust", kBinding },
    { "haskell", kBinding },
    { "ghc", kBinding },
    { "ocaml", kBinding },
    { "php", kBinding },
    { "r", kBinding },
    { "emacs", kBinding },
    { "elpa", kBinding },
    { "lua", kBinding },
    { "mono", kBinding },
    { "gir", kBinding },
    { "binding", kBinding },
    { "bindings", kBinding },
    { "module", kBinding },
    { "modules", kBinding },
};

} // namespace

// The tests run in a fixed order and the first that holds decides, so the order is the priority:
// "libfoo-dev" in section libdevel is Development before the Library test is reached, and a
// transitional package stays Transitional even when it has a desktop entry.
PackageRole classifyPackage(const PackageFacts &p)
{
    const QByteArrayView n(p.name);
    const QByteArrayView s(p.section);
    const QList<QByteArray> tags = splitTags(p.tags);
    const QString summary = QString::fromUtf8(p.summary);
    // The suffix must end the name or be followed by a dash: "firefox-l10n-de" and "foo-help"
    // match, "foo-helper" does not.
    static const QRegularExpression translation(
        QStringLiteral("-(l10n|i18n|locale|lang|help|translations?)(-|$)"));
    // Matched only at the end of the name: "foo-data", "foo-data-extra" and "foo-themes" match.
    static const QRegularExpression dataName(
        QStringLiteral("-(data|data-.*|themes?|sounds|icons|artwork|music)$"));

    if (s == "debug" || endsWithAny(n, { "-dbg", "-dbgsym" }))
        return PackageRole::Debug;
    if (s == "libdevel" || endsWithAny(n, { "-dev", "-headers" }) || hasTag(tags, "role::devel-lib"))
        return PackageRole::Development;
    if (s == "doc" || endsWithAny(n, { "-doc", "-docs", "-manual", "-html", "-examples" })
        || hasTag(tags, "role::documentation"))
        return PackageRole::Documentation;
    if (s == "localization" || QString::fromLatin1(p.name).contains(translation)
        || startsWithAny(n, { "hunspell-", "myspell-", "aspell-", "hyphen-", "mythes-", "ispell-" }))
        return PackageRole::Translation;
    if (summary.contains(QLatin1String("transitional"), Qt::CaseInsensitive)
        || summary.contains(QLatin1String("dummy package"), Qt::CaseInsensitive))
        return PackageRole::Transitional;
    // What the desktop shows as an application is one, whatever its name looks like.
    if (p.desktopEntry)
        return PackageRole::Application;
    if (n.contains("plugin") || n.contains("plug-in")
        || startsWithAny(n, { "webext-", "gnome-shell-extension", "xul-ext-", "gstreamer1.0-" })
        || hasTag(tags, "role::plugin") || summarySaysPlugin(summary))
        return PackageRole::Plugin;
    if (inList(s, kLanguageSections) || startsWithAny(n, kBindingPrefixes)
        || endsWithAny(n, { "-perl", "-java", "-ruby", "-ocaml", "-cil", "-tcl" }))
        return PackageRole::Binding;
    // Library names usually carry a version digit ("libssl3"); names in desktop sections are
    // exempt so a program whose name merely starts with "lib" is not taken for one.
    bool hasDigit = false;
    for (char c : n)
        hasDigit = hasDigit || (c >= '0' && c <= '9');
    if (s == "libs" || s == "oldlibs" || hasTag(tags, "role::shared-lib")
        || (n.startsWith("lib") && hasDigit && !inList(s, kDesktopSections)))
        return PackageRole::Library;
    if (QString::fromLatin1(p.name).contains(dataName)
        || (hasTag(tags, "role::app-data") && !hasTag(tags, "role::program")))
        return PackageRole::Data;
    if (endsWithAny(n, { "-common", "-core", "-shared", "-runtime", "-lib", "-libs" })
        || summarySaysShared(summary))
        return PackageRole::Common;
    // Any user interface toolkit tag counts as graphical except ncurses, which draws in a
    // terminal.
    bool graphical = hasTag(tags, "interface::x11") || hasTag(tags, "x11::application")
        || hasTag(tags, "interface::graphical");
    for (const QByteArray &t : tags)
        graphical = graphical || (t.startsWith("uitoolkit::") && t != "uitoolkit::ncurses");
    if (graphical)
        return PackageRole::Application;
    if (p.terminalEntry || hasTag(tags, "role::program") || hasTag(tags, "interface::commandline")
        || hasTag(tags, "interface::text-mode") || inList(s, kProgramSections))
        return PackageRole::Program;
    // Reached only when no name, section, tag or summary rule matched.
    return PackageRole::Unknown;
}

// Tags "use::editing, works-with::image" give "editor image picture photo graphics"; duplicate
// words are kept.
QString tagKeywords(const QByteArray &tags)
{
    QStringList words;
    for (const QByteArray &t : splitTags(tags)) {
        for (const Word &w : kTagWords)
            if (t == w.tag)
                words += QLatin1String(w.words);
        if (t.startsWith("works-with-format::") && !t.endsWith("::TODO"))
            words += QString::fromLatin1(t.mid(19));
    }
    return words.join(QLatin1Char(' '));
}

// Returns only the extra forms, never the name's parts as they stand: "libgtk-3-0" gives "gtk"
// ("libgtk" without "lib"; the all-digit parts leave empty stems), and "python3-numpy" gives
// "python".
QString nameVariants(const QString &name)
{
    QStringList out;
    static const QRegularExpression parts(QStringLiteral("[-.+_]"));
    for (const QString &part : name.split(parts, Qt::SkipEmptyParts)) {
        QString stem = part;
        while (!stem.isEmpty() && stem.back().isDigit())
            stem.chop(1);
        if (!stem.isEmpty() && stem != part && !out.contains(stem))
            out += stem;
        if (stem.startsWith(QLatin1String("lib")) && stem.size() > 3 && !out.contains(stem.mid(3)))
            out += stem.mid(3);
    }
    return out.join(QLatin1Char(' '));
}

// Lowercases, drops a "-dev" suffix, then strips a trailing version: "libfoo2-dev" becomes
// "libfoo", "gcc-12" becomes "gcc" and "python3.11" becomes "python". A name that is all version,
// such as "2048", would strip to nothing and is returned lowercased instead.
QString packageNameKey(const QString &name)
{
    QString key = name.toLower();
    if (key.endsWith(QLatin1String("-dev")))
        key.chop(4);
    static const QRegularExpression version(QStringLiteral("(\\d+(\\.\\d+)*)?(-\\d+(\\.\\d+)*)*$"));
    const QString stripped = key.remove(version);
    return stripped.isEmpty() ? name.toLower() : stripped;
}

// Joins the search words with dashes so they take the same form as a package name: "gcc 12" gives
// "gcc-12" and then "gcc".
QString queryNameKey(const QStringList &words)
{
    return packageNameKey(words.join(QLatin1Char('-')));
}

// The roles of all words are combined. Besides the exact words, shapes count too: any word over
// three letters starting with "lib" (such as "libpng"), or ending in "-dev", "-doc", "-data" or
// "-common", or containing "plugin", or starting with a binding prefix.
RoleMask askedRoles(const QStringList &words)
{
    RoleMask asked = 0;
    for (const QString &word : words) {
        const QString w = word.toLower();
        for (const Ask &a : kAskWords)
            if (w == QLatin1String(a.word))
                asked |= a.roles;
        const QByteArray b = w.toUtf8();
        if (b.startsWith("lib") && b.size() > 3)
            asked |= kLib;
        if (b.endsWith("-dev"))
            asked |= kLib;
        if (b.endsWith("-doc"))
            asked |= roleBit(PackageRole::Documentation);
        if (b.endsWith("-data"))
            asked |= roleBit(PackageRole::Data);
        if (b.endsWith("-common"))
            asked |= roleBit(PackageRole::Common);
        if (b.contains("plugin"))
            asked |= roleBit(PackageRole::Plugin);
        if (startsWithAny(b, kBindingPrefixes))
            asked |= kBinding;
    }
    return asked;
}

// Applications weigh 3, programs 1.5 and all else 1; popularity adds a logarithmic share, larger
// for the most popular, and negative popularity counts as zero. A Program with popularity 9 that
// is not most popular gives 1.5 × (1 + 0.35 × ln 10) ≈ 2.71.
double relevanceFactor(PackageRole role, double popularity, bool installed, bool mostPopular)
{
    double weight = 1.0;
    if (role == PackageRole::Application)
        weight = 3.0;
    else if (role == PackageRole::Program)
        weight = 1.5;
    double f = weight * (1.0 + (mostPopular ? 0.6 : 0.35) * std::log1p(std::max(0.0, popularity)));
    // The installed boost applies only together with mostPopular; an installed package otherwise
    // gets no extra weight.
    if (mostPopular && installed)
        f *= 1.5;
    // The result is rounded to float precision before it is returned as a double.
    return double(float(f));
}

} // namespace server
