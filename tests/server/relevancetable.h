// The software relevance table (tests/data/server/relevance.tsv) and how a ranking measures up
// to it: shared by tst_server_relevance (on the committed excerpt) and the server benchmark (on
// this machine's full lists).
#pragma once

#include "server/searchindex.h"

#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

// One table line: the words searched and the package names that count as a hit. The kind comes
// from the first character of the words: '+' gives Asked, '=' gives Named, anything else
// Application.
struct RelevanceRow {
    enum Kind { Application, Asked, Named };
    Kind kind = Application;
    QString words;
    QStringList wanted;
};

// All or nothing: any malformed line empties the result, and error must point to a string, since
// it is written without a check.
inline QList<RelevanceRow> readRelevanceTable(const QString &path, QString *error)
{
    QList<RelevanceRow> rows;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = path + QStringLiteral(": ") + f.errorString();
        return rows;
    }
    // Counts every physical line, comments and blanks included, so the error message gives the
    // file's own line number.
    int number = 0;
    for (const QByteArray &raw : f.readAll().split('\n')) {
        ++number;
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList cells = line.split(QLatin1Char('\t'));
        RelevanceRow row;
        row.words = cells.value(0).trimmed();
        if (row.words.startsWith(QLatin1Char('+')))
            row.kind = RelevanceRow::Asked;
        else if (row.words.startsWith(QLatin1Char('=')))
            row.kind = RelevanceRow::Named;
        // The prefix is dropped only after the kind is set, so "=foo\tfoo foo-data" becomes Named,
        // words "foo", wanted {foo, foo-data}.
        if (row.kind != RelevanceRow::Application)
            row.words.remove(0, 1);
        row.wanted = cells.value(1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // A third cell is rejected too, and so is a lone "+" or "=", which leaves no words.
        if (cells.size() != 2 || row.words.isEmpty() || row.wanted.isEmpty()) {
            *error = QStringLiteral("%1:%2: expected words, a tab and package names").arg(path).arg(number);
            return {};
        }
        rows += row;
    }
    return rows;
}

// A library, -dev, -doc, -data, -common, plugin or language-binding package, judged by its name
// and by the section its description line names; not by the ranking's own classification.
inline bool isPartPackage(const server::ResultRecord &r)
{
    // The section comes from a paragraph that starts with "Debian package" and holds ", section ":
    // the 10 characters of that marker are skipped and the text up to the next comma is kept, so
    // "..., section libs, ..." gives "libs". The first other paragraph, lower-cased, is the
    // summary.
    const QString &n = r.title;
    QString section;
    QString summary;
    for (const QString &p : r.paragraphs) {
        const qsizetype at = p.indexOf(QLatin1String(", section "));
        if (p.startsWith(QLatin1String("Debian package")) && at >= 0)
            section = p.mid(at + 10).section(QLatin1Char(','), 0, 0);
        else if (summary.isEmpty())
            summary = p.toLower();
    }
    static const QStringList sections { "libs", "oldlibs", "libdevel", "doc", "debug", "localization",
        "python", "perl", "ruby", "javascript", "java", "golang", "rust", "haskell", "ocaml", "php", "gnu-r",
        "lisp", "cli-mono", "introspection" };
    if (sections.contains(section))
        return true;
    // Suffixes are checked before the libreoffice exception, so a libreoffice name ending in -dev
    // still counts as a part.
    for (const char *end : { "-dev", "-doc", "-data", "-common", "-dbg" })
        if (n.endsWith(QLatin1String(end)))
            return true;
    if (n.contains(QLatin1String("plugin")) || summary.contains(QLatin1String("plugin"))
        || summary.contains(QLatin1String("plug-in")))
        return true;
    // This exception comes before the prefix list because those names also start with "lib".
    if (n.startsWith(QLatin1String("libreoffice")))
        return false;
    for (const char *start : { "lib", "python3-", "node-", "ruby-", "golang-", "librust-", "libghc-", "elpa-",
             "r-cran-", "php-", "gir1.2-", "webext-" })
        if (n.startsWith(QLatin1String(start)))
            return true;
    return false;
}

// Totals over a whole table; queries counts application and asked rows, while named counts named
// rows alone.
struct RelevanceFigures {
    int queries = 0; // application and asked rows
    int top3 = 0;
    int top5 = 0;
    int places = 0; // first-five places of application rows
    int parts = 0; // ... taken by a part nobody asked for
    int named = 0;
    int namedFirst = 0;
    QStringList misses; // a line per row that misses its goal, with its first five

    // Integer arithmetic for the ratios: every query needs a hit in the first five, at least 90%
    // in the first three (20 queries need top3 of 18 or more), at most 3% of places may be parts
    // (100 places allow 3), and every named row must be met.
    bool goalsMet() const
    {
        return top5 == queries && top3 * 10 >= queries * 9 && parts * 100 <= places * 3
            && namedFirst == named;
    }
    QString summary() const
    {
        return QStringLiteral(
            "a wanted package in the first 3 for %1 of %2 queries, in the first 5 for %3; "
            "%4 of %5 first-five places taken by parts nobody asked for; named searches %6 of %7")
            .arg(top3)
            .arg(queries)
            .arg(top5)
            .arg(parts)
            .arg(places)
            .arg(namedFirst)
            .arg(named);
    }
};

// A search's outcome as lines to compare one ranking plan's with another's.
inline QStringList outcomeLines(const server::SearchOutcome &o)
{
    // The first line is "ok" or the error text, then one "title|url|paragraphs" line per result,
    // paragraphs joined by '/'.
    QStringList out { o.ok ? QStringLiteral("ok") : o.error };
    for (const server::ResultRecord &r : o.results)
        out += r.title + QLatin1Char('|') + r.url + QLatin1Char('|') + r.paragraphs.join(QLatin1Char('/'));
    return out;
}

using RelevanceSearch = std::function<QList<server::ResultRecord>(const QString &words)>;

// search is run once per row, in table order.
inline RelevanceFigures measureRelevance(const QList<RelevanceRow> &rows, const RelevanceSearch &search)
{
    RelevanceFigures f;
    for (const RelevanceRow &row : rows) {
        const QList<server::ResultRecord> results = search(row.words);
        QStringList titles;
        for (const server::ResultRecord &r : results)
            titles += r.title;
        const QString firstFive = titles.mid(0, 5).join(QLatin1String(", "));
        if (row.kind == RelevanceRow::Named) {
            ++f.named;
            // A named row wants exactly its packages as the first N results, N being how many it
            // names, in any order: wanted {a, b} is met by titles b, a, c but not by a, c, b.
            QStringList first = titles.mid(0, int(row.wanted.size()));
            QStringList wanted = row.wanted;
            first.sort();
            wanted.sort();
            if (first == wanted)
                ++f.namedFirst;
            else
                f.misses += QStringLiteral("=%1: %2").arg(row.words, firstFive);
            continue;
        }
        ++f.queries;
        qsizetype rank = -1;
        // rank is the position of the first title that is any wanted package, -1 when none
        // appears.
        for (qsizetype i = 0; i < titles.size() && rank < 0; ++i)
            if (row.wanted.contains(titles.at(i)))
                rank = i;
        f.top3 += rank >= 0 && rank < 3 ? 1 : 0;
        f.top5 += rank >= 0 && rank < 5 ? 1 : 0;
        int parts = 0;
        // Only application rows are charged for parts; asked rows keep parts at 0 and add no
        // places.
        if (row.kind == RelevanceRow::Application) {
            for (qsizetype i = 0; i < results.size() && i < 5; ++i)
                parts += isPartPackage(results.at(i)) && !row.wanted.contains(results.at(i).title) ? 1 : 0;
            // Five places are counted even when fewer than five results came back.
            f.places += 5;
            f.parts += parts;
        }
        // A query is a miss when no wanted package is in the first three, or when a part took one
        // of the first five places.
        if (rank < 0 || rank >= 3 || parts > 0)
            f.misses += QStringLiteral("%1: %2").arg(row.words, firstFive);
    }
    return f;
}
