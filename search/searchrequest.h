// Building the search request of the current type and handing it to the transfer.
#pragma once

#include "search/searchparameters.h"

#include <QString>

class HttpTransfer;

// Starts the search on socket 0 into pathToDog + "\Searches\results\results.htm".
// Returns false, and sends nothing, for a type that has no request.
bool buildAndSendRequest(const SearchParameters &search, const QString &fServerBase,
    const QString &fPathToDog, HttpTransfer &transfer);
