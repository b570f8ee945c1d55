// Tip texts, exactly as the gadget shows them.
#include "ui/tiptable.h"

namespace tiptable {

// Each call builds a new list whose index is the tip number; TipLine keeps its own copy and reads
// it with value(), so a number past the end gives an empty text, not a crash.
QStringList loadTipTable()
{
    // The array is sized by kTipCount, so a list longer than 55 fails to compile. A shorter list
    // would leave trailing null pointers, so adding or removing a text means changing kTipCount
    // and every tip number after it. Entries 14 to 17 and 34 to 37 are the progress texts that
    // tiptable::isStatusTip lets through while a transfer is busy. Moving them breaks that rule.
    static const char *const texts[kTipCount] = {
        "Select the manner in which the search words are used",
        "Select the type of items to locate",
        "Enter the maximum number of items to locate",
        "Name this search so it can be saved to disk",
        "Start looking for items on the internet",
        "Stop looking for items on the internet",
        "Display area for the search results",
        "Exit the Trawlix",
        "Minimize the Trawlix",
        "Open help window",
        "Delete the results of a previous search",
        "Save the results the current search",
        "Clear the current results, and start a new search",
        "Open the results of a previous search",
        "Connecting to search engine...",
        "Connected... performing search",
        "Receiving search results...",
        "Search completed. Displaying results.",
        "Enter words that describe the items you are looking for",
        "Enter words that describe the software you are looking for",
        "Enter the person's first name",
        "Enter the person's last name (required)",
        "Enter the person's organization (eg 'Marbrook')",
        "Enter the name of the city where the person lives",
        "Choose the type of software you are looking for",
        "Search cancelled",
        "A result that matches the entered search terms",
        "Enter ticker symbols, or company names to search for",
        "Select the type of address to find",
        "Enter the name of the state where the person lives",
        "Enter a product name to search for",
        "Enter a dictionary entry to search for",
        "Enter a thesaurus entry to search for",
        "Enter a word to find acronyms for",
        "Connecting to server...",
        "Connected... requesting advertising graphic",
        "Receiving advertising graphic...",
        "Successfully retrieved advertising",
        "Download the check-marked result pages to your hard disk",
        " ",
        "Click here to open this result in your web browser",
        "Click here to expand this entry and see more information",
        "Search a directory of kids stuff on the internet",
        "Search an archive of newsgroup articles and FAQs",
        "Search a directory of email and postal address",
        "",
        "Search a directory of shareware programs",
        "Search a service that delivers current stock prices",
        "Search an index of World Wide Web pages",
        "Search a database of computer product reviews",
        "Click here to open the search engine on the world wide web",
        "Click here to open this result in your mail application",
        "Search a directory of the most popular web sites",
        "Select between searching all postings, or just FAQs",
        "Search huge shareware archive, or just most popular titles",
    };
    // One allocation for all 55 entries instead of regrowing as they are appended.
    QStringList table;
    table.reserve(kTipCount);
    // The range loop walks the array in order, which keeps index equal to tip number. Latin-1 maps
    // each byte to one character, which suffices for these plain ASCII texts.
    for (const char *text : texts)
        table.append(QString::fromLatin1(text));
    // The caller receives its own list; later edits to it do not touch this static array.
    return table;
}

} // namespace tiptable
