// Search types, option codes and the request query built from the search form (pure logic).
#pragma once

#include "search/searchparameters.h"
#include "search/searchtype.h"

#include <QByteArray>
#include <QString>
#include <optional>

// The two refusals of the field check, shown by the search run in the message strip.
inline constexpr char kNoSearchTermsMessage[] = "You must enter search terms before you ask Rufo to fetch.";
inline constexpr char kCityAloneMessage[] = "You cannot search within a city alone, please add the state.";

// Field panel of a type; sets name to the type name. An index outside the table gives panel 0
// and leaves name as it was.
qint32 searchTypeInfo(qint32 index, QString &name);

// Type index for the letter a results page names a type by (case counts), -1 if unknown.
qint32 typeIndexFromLetter(const QString &letter);

// Index of a "matching" code (kWordOperands), -1 otherwise.
qint32 operandIndexFromLetter(const QString &letter);

// Trims spaces, then turns every CR and then every LF into a space.
void flattenLines(QString &text);

// Trims spaces, then overwrites every one-character find with the one-character replacement.
void replaceEvery(QString &text, const QString &replacement, const QString &find);

// A typed field as it goes into a request: lines flattened, spaces trimmed, then everything that
// would change the meaning of the query ("%", "&", "=", "#", "+", control characters, non-ASCII
// bytes of UTF-8) percent-encoded, and finally spaces written as "+".
QByteArray queryValue(const QString &typed);

// True when the texts of the type do not allow a fetch; message then says why.
bool validateSearchInput(const SearchParameters &search, QString &message);

// The query ("?t=...") of the search, or nothing for a type that is never requested.
std::optional<QByteArray> searchQuery(const SearchParameters &search);

// serverBase + "/search" + the query, or nothing when the type has no query.
std::optional<QByteArray> searchRequestUrl(const SearchParameters &search, const QString &serverBase);
