// Results page writer: the one place that spells the page's tags.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace server {

// Header tags, written as "<TAG>value</TAG>", one per line.
namespace headertag {
inline constexpr char SearchType[] = "SEARCHTYPE";
inline constexpr char SearchText[] = "SEARCHTEXT";
inline constexpr char SearchOperand[] = "SEARCHOPERAND";
inline constexpr char SearchFirstName[] = "SEARCHFNAME";
inline constexpr char SearchLastName[] = "SEARCHLNAME";
inline constexpr char SearchOrg[] = "SEARCHORG";
inline constexpr char SearchCity[] = "SEARCHCITY";
inline constexpr char SearchState[] = "SEARCHSTATE";
inline constexpr char SearchPlatform[] = "SEARCHPLATFORM";
} // namespace headertag

struct ResultRecord
{
    QString title;
    QStringList paragraphs;
    QString url;
};

enum class PageStatus { Results, Nothing, Error, Unreachable };

struct ResultsPage
{
    // Tag name (from headertag) and value; "SEARCHTYPE" must come first.
    QList<QPair<QByteArray, QString>> header;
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
QByteArray writeResultsPage(const ResultsPage &page);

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
