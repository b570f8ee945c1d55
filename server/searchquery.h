// Decoding of the search request's query and the words-to-match rules of the index.
#pragma once

#include "protocol/querykeys.h"
#include "protocol/searchletters.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace server {

enum class WordMode { All, Any, Phrase };

struct SearchQuery
{
    // One value per query key, in the order of protocol::kQueryKeys.
    QByteArray type; // a request type letter
    QByteArray operand; // as sent: a word operand, or postal people, or most popular software
    QString words;
    QString lastName;
    QString firstName;
    QString org;
    QString city;
    QString state;
    QString platform;
    bool ownOnly = false; // a web search of the user's own pages only (set by the server, never sent)

    WordMode wordMode() const;
    bool postal() const
    {
        return type == protocol::typeletter::People && operand == protocol::operand::Postal;
    }
    bool mostPopular() const
    {
        return type == protocol::typeletter::Software && operand == protocol::operand::MostPopular;
    }
    // Headlines list the newest first: their popularity is their date.
    bool byPopularity() const { return mostPopular() || type == protocol::typeletter::Headlines; }
};

struct DecodedQuery
{
    SearchQuery query;
    // Empty when the query is usable; otherwise a short reason for the error record.
    QString error;
};

// "+" is a blank and %XX an escaped byte; values are UTF-8 when they decode as such, else
// Latin-1 (the gadget sends typed characters as they are). The first of repeated keys wins.
DecodedQuery decodeSearchQuery(const QByteArray &rawQuery);

// One query value, decoded as above.
QString decodeQueryValue(const QByteArray &raw);

// One of the request type letters.
bool knownSearchType(const QByteArray &type);

// The letter a results page uses for a request's type letter.
QByteArray pageTypeLetter(const QByteArray &requestType);

// The words as search terms: blank-separated, each with at least one letter or digit.
QStringList searchTerms(const QString &words);

// An FTS5 MATCH expression in which every word is a quoted string, so that operators, column
// filters, prefixes and quotes a user types are searched for, never interpreted. Empty when no
// word is left (nothing can match).
QString ftsMatchExpression(const QString &words, WordMode mode);

} // namespace server
