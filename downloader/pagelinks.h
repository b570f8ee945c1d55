// Links between offline copies: a saved page's links to other pages the downloader saved point at
// their local files, not at the web.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

namespace downloader {

// A page the downloader saved: the address it came from and its file on disk.
struct SavedPage {
    QUrl url;
    QString file;
};

// The page at pageFile, fetched from pageUrl, with each link (a, area, frame, iframe) to one of
// pages changed to that page's file, relative to pageFile, its #part kept. The html is read by
// libxml2's HTML parser and written back in the encoding it came in; nullopt when no link
// changes, so that such a page is left exactly as it is.
std::optional<QByteArray> linkSavedPages(
    const QByteArray &html, const QUrl &pageUrl, const QString &pageFile, const QList<SavedPage> &pages);

// The form of an address two links to the same page share: no #part, no default port, no "./".
QByteArray pageKey(const QUrl &url);

} // namespace downloader
