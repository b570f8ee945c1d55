// Look-ups over the platform names.
#include "protocol/querykeys.h"

namespace protocol {

QString platformName(int index)
{
    // Any index outside 0 to 5, including the -1 that platformIndex gives for an unknown name,
    // yields an empty string instead of reading past the table.
    if (index < 0 || index >= int(kPlatformNames.size()))
        return {};
    const std::string_view name = kPlatformNames[std::size_t(index)];
    return QString::fromLatin1(name.data(), qsizetype(name.size()));
}

int platformIndex(QStringView name)
{
    for (std::size_t i = 0; i < kPlatformNames.size(); ++i) {
        // The comparison is exact and case-sensitive against the table's Latin-1 text, so "dos"
        // gives -1.
        if (name == QLatin1String(kPlatformNames[i].data(), qsizetype(kPlatformNames[i].size())))
            return int(i);
    }
    return -1;
}

} // namespace protocol
