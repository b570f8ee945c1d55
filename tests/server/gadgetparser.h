// Test helper: reads a page the server wrote with the gadget's own parser.
#pragma once

#include "results/resultspage.h"

#include <QByteArray>
#include <QStringList>

// What the gadget made of a page, copied out of the parser's own types.
struct GadgetPage
{
    struct Row
    {
        QByteArray text; // title, then CR + each paragraph
        QByteArray link;
    };
    ::PageStatus status = ::PageStatus::Failed;
    QByteArray message;
    QStringList header; // "TAG=value" in order
    QList<Row> rows;
    QByteArray engineLabel;
    QByteArray engineLink;
    QByteArray adUrl;
    qsizetype adRow = -1;
    QString failure;
};

// The page as a saved search reads it, so that the header is applied and reported too.
inline GadgetPage gadgetParse(const QByteArray &bytes)
{
    const ::ResultsPage page = parseResultsPage(bytes, PageKind::SavedSearch, false);
    GadgetPage g;
    g.status = page.status;
    g.message = page.message;
    for (const HeaderTag &t : page.header)
        g.header += QString::fromLatin1(headerTagName(t.tag)) + QLatin1Char('=') + QString::fromUtf8(t.value);
    for (qsizetype i = 0; i < page.rowCount(); ++i) {
        const auto r = page.row(i);
        // Copied by pointer and size: works whether the parser hands out views or arrays.
        g.rows += GadgetPage::Row{QByteArray(r.text.data(), r.text.size()), QByteArray(r.link.data(), r.link.size())};
    }
    g.engineLabel = page.engineLabel;
    g.engineLink = page.engineLink;
    g.adUrl = page.adUrl;
    g.adRow = page.adRow;
    g.failure = page.failure;
    return g;
}

inline QStringList gadgetHeader(const GadgetPage &page)
{
    return page.header;
}

// Titles of the result rows (first line of each row's text), the advertisement row left out.
inline QStringList gadgetTitles(const GadgetPage &page)
{
    QStringList out;
    for (qsizetype i = 0; i < page.rows.size(); ++i) {
        if (i == page.adRow)
            continue;
        out += QString::fromUtf8(page.rows.at(i).text.split('\r').first());
    }
    return out;
}
