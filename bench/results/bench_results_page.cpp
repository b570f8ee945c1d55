// Parsing a 10,000-result page (about 3 MB) against the floor: splitting the same bytes into lines.
#include "results/resultspage.h"

#include <benchmark/benchmark.h>
#include <cstring>

namespace {

// Builds one page of kResults records once and times three benchmarks over the same bytes: the
// parse alone, the parse plus reading every row's text and link, and a scan that only finds line
// ends. Each benchmark reports bytes processed, so their throughputs compare directly. The parse
// benchmark also checks the row count, which it expects to be one more than kResults.
constexpr int kResults = 10000;

// A page as a search server writes it: header, engine, advertisement, then one record per result.
const QByteArray &generatedPage()
{
    // A function-local static, so the page is built on the first call only and shared by all three
    // benchmarks.
    static const QByteArray page = [] {
        QByteArray p;
        p.reserve(3200 * 1024);
        p += "<HTML><HEAD><TITLE>Search results</TITLE></HEAD><BODY>\r\n"
             "<SEARCHTYPE>w</SEARCHTYPE><SEARCHOPERAND>a</SEARCHOPERAND>\r\n"
             "<SEARCHTEXT>red+apple+pie</SEARCHTEXT>\r\n"
             "<HR>\r\n"
             "<IMG SRC=\"http://ads.example.com/banners/0042.gif\">\r\n"
             "<A HREF=\"http://ads.example.com/click?id=42\">\r\n"
             "<HR>\r\n"
             "<SEARCHENGINE>Example Engine</SEARCHENGINE>\r\n"
             "<A HREF=\"http://engine.example.com/\"><IMG SRC=\"logo.gif\"></A>\r\n";
        for (int i = 0; i < kResults; ++i) {
            const QByteArray n = QByteArray::number(i);
            p += "<H1>Result " + n + ": Red apples, green pears and the perfect pie crust</H1>\r\n";
            p += "<P>All about baking with apples: the variety, peeling, spicing and the oven for result " + n
                + ".</P>\r\n";
            p += "<P>12-Mar-1997, 14 KB, score 87%</P>\r\n";
            p += "<A HREF=\"http://www.orchard-" + n + ".example.com/recipes/apple-pie/" + n
                + ".html\">www.orchard-" + n + ".example.com</A>\r\n";
            p += "<HR>\r\n";
        }
        p += "</BODY></HTML>\r\n";
        return p;
    }();
    return page;
}

void BM_ParsePage(benchmark::State &state)
{
    const QByteArray &page = generatedPage();
    for (auto _ : state) {
        ResultsPage parsed = parseResultsPage(page, PageKind::SavedSearch, false);
        benchmark::DoNotOptimize(parsed);
        // Expects exactly one row beyond the records, so a count that is off in either direction
        // is reported.
        if (parsed.rowCount() != kResults + 1)
            state.SkipWithError("wrong row count");
    }
    state.SetBytesProcessed(state.iterations() * page.size());
    state.counters["page_bytes"] = double(page.size());
}

// For the window: the parse plus every row's columns as the grid takes them.
void BM_ParseAndReadRows(benchmark::State &state)
{
    const QByteArray &page = generatedPage();
    for (auto _ : state) {
        const ResultsPage parsed = parseResultsPage(page, PageKind::SavedSearch, false);
        qsizetype bytes = 0;
        // Reads each row as the grid would, summing sizes so that the reads cannot be dropped.
        for (qsizetype i = 0; i < parsed.rowCount(); ++i) {
            const ResultRow row = parsed.row(i);
            bytes += row.text.size() + row.link.size();
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(state.iterations() * page.size());
}

// The least any line-based reader must do: find every line end.
void BM_LineSplitFloor(benchmark::State &state)
{
    const QByteArray &page = generatedPage();
    for (auto _ : state) {
        const char *p = page.constData();
        const char *end = p + page.size();
        size_t lines = 0;
        size_t chars = 0;
        while (p < end) {
            const char *cr = static_cast<const char *>(std::memchr(p, '\r', size_t(end - p)));
            const char *lineEnd = cr ? cr : end;
            chars += size_t(lineEnd - p);
            ++lines;
            // Steps past a CR and past an LF that follows it. A lone CR also ends a line, and a
            // last line without a CR still counts. For example, "a\r\nb" gives 2 lines and 2
            // characters.
            p = cr ? (cr + 1 < end && cr[1] == '\n' ? cr + 2 : cr + 1) : end;
        }
        benchmark::DoNotOptimize(lines);
        benchmark::DoNotOptimize(chars);
    }
    state.SetBytesProcessed(state.iterations() * page.size());
}

} // namespace

BENCHMARK(BM_ParsePage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LineSplitFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseAndReadRows)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
