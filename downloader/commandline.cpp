// The downloader's command line: "start,N".
#include "downloader/commandline.h"

namespace downloader {

std::optional<int> parseStartCommand(const QStringList &arguments)
{
    // Anything but a single argument, such as "start,2" followed by another word, is not a start
    // command.
    if (arguments.size() != 1)
        return std::nullopt;
    const QString text = arguments.first().trimmed();
    static const QString prefix = QStringLiteral("start,");
    if (!text.startsWith(prefix))
        return std::nullopt;
    bool ok = false;
    // The count follows the prefix, which must match in lower case after trimming. "start,3" gives
    // 3. "start,12" is out of range and "start,x" or a bare "start," fail to parse, so each of
    // those gives kDefaultParallel (4).
    const int n = QStringView(text).mid(prefix.size()).toInt(&ok);
    return ok && n >= 1 && n <= kMaxParallel ? n : kDefaultParallel;
}

QString usageText()
{
    return QStringLiteral(
        "Usage: trawlix-downloader start,N\n"
        "       trawlix-downloader --help | --version\n"
        "Saves offline copies of the pages the Trawlix gadget handed over (its Delivery/User/search.htm)\n"
        "into the download folder, under Trawlix/. N (1 to 8, otherwise 4) pages are fetched at once.\n");
}

} // namespace downloader
