// Test helper: builds the small fixture index from tests/data/server in a temporary folder.
#pragma once

#include "server/importers.h"
#include "server/searchindex.h"

#include <QString>
#include <QStringList>
#include <QTest>

inline QStringList fixtureSources()
{
    const QString d = QStringLiteral(TRAWLIX_TEST_DATA "/server/");
    return {d + QStringLiteral("packages.txt"), d + QStringLiteral("feed.rss"), d + QStringLiteral("feed.atom"),
            d + QStringLiteral("people.vcf"), d + QStringLiteral("docs.csv")};
}

// Imports every fixture into the database at path; false (with a QTest failure message) on error.
inline bool buildFixtureIndex(const QString &path)
{
    QString error;
    auto index = server::SearchIndex::open(path, server::SearchIndex::Mode::ReadWrite, &error);
    if (!index) {
        qWarning("cannot open %s: %s", qPrintable(path), qPrintable(error));
        return false;
    }
    for (const QString &source : fixtureSources()) {
        const server::ImportResult r = server::importSource(source);
        if (!r.error.isEmpty() || !index->replaceSource(source, r.kind, r.docs, {}, &error)) {
            qWarning("cannot import %s: %s %s", qPrintable(source), qPrintable(r.error), qPrintable(error));
            return false;
        }
    }
    return true;
}
