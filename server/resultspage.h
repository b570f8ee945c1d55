// Results page writer: the page's tags are the protocol's.
#pragma once

#include "protocol/pagetags.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace server {

struct ResultRecord
{
    QString title;
    QStringList paragraphs;
    QString url;
};

using protocol::HeaderTagName;
using protocol::PageStatus;

// What a page is written from; its status is never Failed.
struct PageContent {
    // Tag and value; the search type must come first.
    QList<QPair<HeaderTagName, QString>> header;
    QString adImageUrl;
    QString adLinkUrl;
    QString engineName;
    QString engineUrl;
    QList<ResultRecord> results;
    PageStatus status = PageStatus::Results;
    // Reason for Error and Unreachable.
    QString message;
    // Results may link to files in this folder (the saved pages); empty: to no file.
    QString localFolder;
};

// The page as UTF-8 text with CR LF line ends. Every text from the index or an upstream engine is
// outside input: it is cut to one line with no "<", and links keep only safe schemes.
QByteArray writeResultsPage(const PageContent &page);

// One line of page text: control characters become blanks, "<" (which would end the text or
// start a tag) becomes a look-alike, runs of blanks are kept as they are, ends are trimmed.
QByteArray pageText(const QString &text);

// A header value: pageText with every blank written as "+", as the search form expects back.
QByteArray headerValue(const QString &value);

// A link safe to put between the quotes of a link or image line: http, https, ftp, mailto, or a
// file: inside localFolder (the saved pages) when one is given,
// percent-encoded so that no quote, "<", ">" or blank remains. Empty when the URL is unusable.
QByteArray pageUrl(const QString &url, const QString &localFolder = {});

} // namespace server
