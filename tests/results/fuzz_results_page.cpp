// libFuzzer target: any bytes must parse without a crash, a leak or a hang, into a consistent page.
#include "results/resultspage.h"

#include <cstddef>
#include <cstdint>

namespace {

void check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

void parseAndCheck(const QByteArray &input, PageKind kind, bool stocks)
{
    const ResultsPage page = parseResultsPage(input, kind, stocks);
    check(page.adRow < page.rowCount());
    check(page.adRow >= 0 || page.adUrl.isEmpty());
    check((page.status == PageStatus::Failed) == !page.failure.isEmpty());
    check(kind == PageKind::SavedSearch || page.header.isEmpty());
    for (qsizetype i = 0; i < page.rowCount(); ++i) {
        const ResultRow row = page.row(i);
        check(row.expanded == page.stocks);
        check(row.link.size() <= input.size());
        check(row.text.size() <= input.size() + qsizetype(sizeof kRetrievingAdText));
    }
    for (const HeaderTag &tag : page.header)
        check(tag.value.size() <= tag.given.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Borrowed bytes: every page made from them is gone before this function returns.
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    parseAndCheck(input, PageKind::SavedSearch, false);
    parseAndCheck(input, PageKind::CurrentSearch, size % 2 == 1);
    return 0;
}
