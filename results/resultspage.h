// The results page format: turns the bytes of a results page into header tags, rows and a status.
#pragma once

#include "protocol/pagetags.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <vector>

// What the page said about the search; the last "<NO", "<ER" or "<TI" line decides.
using protocol::PageStatus;

// Header tags in the order a header line is examined for them.
using protocol::HeaderTagName;

// One tag application of the header, in the order the form restores them.
struct HeaderTag {
    HeaderTagName tag = HeaderTagName::SearchType;
    QByteArray given; // the bytes between the tag and the next "<"
    QByteArray value; // as the form uses it: trimmed, "+" read as a blank (type and operand as given)
};

// One row of the results grid as the page fills it.
struct ResultRow {
    QByteArray text; // title, then CR + each paragraph
    QByteArray link;
    bool expanded = false;
};

// Whose page it is: the current search skips the header (the form already shows the search).
enum class PageKind { CurrentSearch, SavedSearch };

class ResultsPage
{
public:
    PageStatus status = PageStatus::Results;
    QByteArray message; // reason given by "<ER" / "<TI"
    QList<HeaderTag> header;
    QByteArray engineLabel;
    QByteArray engineLink;
    QByteArray adUrl; // image of the last "<IM" line; empty when the page names none
    qsizetype adRow = -1; // row that carries that image
    bool stocks = false; // every row was made expanded
    // Why reading stopped when status is Failed, e.g. "line 7: link line without <A HREF=\""; for
    // people checking their pages, never shown by the gadget.
    QString failure;

    qsizetype rowCount() const { return qsizetype(m_rows.size()); }
    // The columns of row i, 0 <= i < rowCount().
    ResultRow row(qsizetype i) const;

private:
    friend class ResultsPageParser;

    // Rows point into the page's own bytes, which the result shares: ten thousand results cost
    // two arrays of positions, not tens of thousands of small strings.
    struct Piece {
        qsizetype at = 0; // in the page; -1 for the "Retrieving Advertisement..." text
        qsizetype size = 0;
        bool paragraph = false; // written after a CR
    };
    struct Row {
        size_t firstPiece = 0;
        size_t pieceCount = 0;
        qsizetype linkAt = 0;
        qsizetype linkSize = 0;
    };
    QByteArray m_source;
    std::vector<Row> m_rows;
    std::vector<Piece> m_pieces;
};

// Text the current search shows in the advertisement row while the image is fetched.
inline constexpr char kRetrievingAdText[] = "\r\rRetrieving Advertisement...";

// "SEARCHTYPE" for HeaderTagName::SearchType and so on.
QByteArray headerTagName(HeaderTagName tag);

// "results", "nothing", "error", "unreachable" or "failed".
QByteArray pageStatusName(PageStatus status);

// Parses a whole page. The result shares the page's bytes (a page made with fromRawData must
// outlive it). currentTypeIsStocks tells whether the form's current type is stocks; for a saved
// search a known "<SEARCHTYPE>" of the header replaces it, as it replaces the form's type.
// Where the format leaves a choice: a body line with no "<" after its ">" gives the rest of the
// line as its text; "<A HREF=\"" and "<IMG SRC=\"" are found without regard to case, and a link
// or image line without that prefix, or whose URL is not closed by a double quote and ">", is
// malformed and ends the page as Failed.
ResultsPage parseResultsPage(const QByteArray &page, PageKind kind, bool currentTypeIsStocks);

// Reads and parses a page file; a file that cannot be opened or read gives status Failed.
ResultsPage readResultsPage(const QString &path, PageKind kind, bool currentTypeIsStocks);

// Page bytes as text for the window: pages are written in the platform's 8-bit encoding.
inline QString pageText(QByteArrayView bytes)
{
    return QString::fromLocal8Bit(bytes);
}

// The bad-results panel's text for a page that found nothing or met an error; empty for the others.
QString badResultsText(const ResultsPage &page);
