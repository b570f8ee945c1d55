// Reading a results page to show from disk: the current search's page or a saved search's, with
// the saved search's check marks and advertisement picture; and an advertisement picture as the
// advertisement server sent it.
#pragma once

#include "results/resultspage.h"

#include <QImage>
#include <QList>
#include <QString>
#include <optional>

class PageLoad
{
public:
    // name is "results" (the current search) or a saved search's display name, below the data
    // folder. A name that could leave the store gives no path: the page then fails to load.
    PageLoad(const QString &dataFolder, const QString &name, bool stocks);

    const ResultsPage &page() const { return m_page; }
    bool isCurrentSearch() const { return m_current; }
    bool hasAdvertisement() const { return m_page.adRow >= 0 && !m_page.adUrl.isEmpty(); }
    // A saved search's own copy of its picture.
    QImage savedAdvertisement() const;
    // A saved search's marks for its rows (rowCount rows on display).
    std::optional<QList<qint32>> savedChecks(int rowCount) const;
    // Where the current search's advertisement is fetched to.
    QString currentAdFile() const;

private:
    QString m_dataFolder;
    QString m_name;
    bool m_current = false;
    ResultsPage m_page;
};

// Reads an advertisement picture: the file holds whatever the advertisement server sent, so only
// a GIF decoder looks at it. A null image (and a log line) for anything else.
QImage readAdvertisement(const QString &fileName);
