// Building the search request of the current type and handing it to the transfer.
#include "search/searchrequest.h"

#include "platform/paths.h"
#include "search/httptransfer.h"
#include "search/searchtypes.h"

namespace {
constexpr int kTipConnecting = 14;
}

bool buildAndSendRequest(const SearchParameters &search, const QString &fServerBase,
    const QString &fPathToDog, HttpTransfer &transfer)
{
    const std::optional<QByteArray> url = searchRequestUrl(search, fServerBase);
    if (!url)
        return false;
    const QString target = platform::dataPath(fPathToDog, QStringLiteral("\\Searches\\results\\results.htm"));
    transfer.showStatus(kTipConnecting);
    transfer.startTransfer(*url, target, 0, 0);
    return true;
}
