// Building the search request of the current type and handing it to the transfer.
#pragma once

#include "search/searchformstate.h"

#include <QString>

class HttpTransfer;

// Starts the search of the current type on socket 0 into pathToDog + "\Searches\results\results.htm".
// Returns false, and sends nothing, for a type that has no request.
bool buildAndSendRequest(const SearchFormState &form, const QString &fServerBase, const QString &fPathToDog,
    HttpTransfer &transfer);
