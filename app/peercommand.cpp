// The command line's requests to the running gadget and the socket line that carries a search.
#include "app/peercommand.h"

namespace {

constexpr char kSearchPrefix[] = "search:";
constexpr char kShowOption[] = "--show";
constexpr char kSettingsOption[] = "--settings";
constexpr char kTypeOption[] = "--type";

// A line end or TAB inside the words would end the line or the type name early.
QString plainWords(QString words)
{
    // CR, LF and TAB become spaces and the ends are trimmed, so "a\tb\n" gives "a b".
    for (QChar &c : words) {
        if (c == u'\r' || c == u'\n' || c == u'\t')
            c = u' ';
    }
    return words.trimmed();
}

// The field that takes a type's words; people's are the last name.
SearchText wordsField(SearchField field)
{
    // Word and None both fall through to the plain word field.
    switch (field) {
    case SearchField::TickerSymbol:
        return SearchText::TickerSymbol;
    case SearchField::Description:
        return SearchText::Description;
    case SearchField::Names:
        return SearchText::LastName;
    case SearchField::Word:
    case SearchField::None:
        break;
    }
    return SearchText::Word;
}

} // namespace

// Returns the first row whose name matches exactly, case included. Rows without a field or a type
// button are skipped.
std::optional<SearchType> searchTypeFromCommandName(QStringView name)
{
    for (const SearchTypeRow &row : kSearchTypes) {
        if (row.field != SearchField::None && hasTypeButton(row.type)
            && name == QLatin1String(row.name.data(), qsizetype(row.name.size())))
            return row.type;
    }
    return std::nullopt;
}

CommandLineRequest commandLineRequest(const QStringList &arguments)
{
    CommandLineRequest request;
    request.qtArgumentCount = int(arguments.size());
    // Index 0 is the program name; the scan stops at the first request option, and "--type=NAME"
    // counts as one.
    qsizetype at = 1;
    while (at < arguments.size() && arguments.at(at) != QLatin1String(kShowOption)
           && arguments.at(at) != QLatin1String(kSettingsOption)
           && arguments.at(at) != QLatin1String(kTypeOption)
           && !arguments.at(at).startsWith(QLatin1String(kTypeOption) + u'='))
        ++at;
    // No request at all: Kind stays None, and Qt gets every argument.
    if (at == arguments.size())
        return request;
    // Qt sees nothing from the request on: words such as "-reverse" are not its options.
    request.qtArgumentCount = int(at);
    // Usage stays the kind at every early return below, so any malformed request prints the usage
    // text.
    request.kind = CommandLineRequest::Kind::Usage;

    const QString &option = arguments.at(at);
    if (option == QLatin1String(kShowOption)) {
        // --show and --settings must be the last argument: "--show x" is Usage.
        if (at + 1 == arguments.size()) {
            request.kind = CommandLineRequest::Kind::Show;
            request.line = QByteArrayLiteral("raise");
        }
        return request;
    }
    if (option == QLatin1String(kSettingsOption)) {
        if (at + 1 == arguments.size()) {
            request.kind = CommandLineRequest::Kind::Settings;
            request.line = QByteArray(kSettingsPeerLine);
        }
        return request;
    }
    QString name;
    if (option == QLatin1String(kTypeOption)) {
        if (++at == arguments.size())
            return request;
        name = arguments.at(at);
    } else {
        // sizeof counts the terminating null, so it skips "--type" plus the "=": "--type=web"
        // gives "web".
        name = option.mid(qsizetype(sizeof(kTypeOption)));
    }
    const std::optional<SearchType> type = searchTypeFromCommandName(name);
    if (!type)
        return request;
    // A single leading "--" is dropped, so words that begin with a dash can follow it. The
    // remaining arguments are joined with single spaces.
    QStringList rest = arguments.mid(at + 1);
    if (!rest.isEmpty() && rest.first() == QLatin1String("--"))
        rest.removeFirst();
    const QString words = plainWords(rest.join(u' '));
    if (words.isEmpty())
        return request;
    request.line = kSearchPrefix + searchTypeName(*type).toUtf8() + '\t' + words.toUtf8();
    // Exactly 256 bytes still fits; the line end sent after the line is not counted.
    request.kind = request.line.size() > kMaxPeerLineBytes ? CommandLineRequest::Kind::TooLong
                                                           : CommandLineRequest::Kind::Search;
    return request;
}

std::optional<SearchParameters> peerSearchFrom(const QByteArray &line)
{
    QByteArray text = line;
    // Any run of trailing CR and LF is removed, so both "\n" and "\r\n" endings work.
    while (text.endsWith('\n') || text.endsWith('\r'))
        text.chop(1);
    if (!text.startsWith(kSearchPrefix))
        return std::nullopt;
    // sizeof minus the null is the seven prefix bytes.
    text.remove(0, qsizetype(sizeof(kSearchPrefix)) - 1);
    // The first TAB ends the type name; the sender turned every TAB in the words into a space.
    const qsizetype tab = text.indexOf('\t');
    if (tab < 0)
        return std::nullopt;
    const std::optional<SearchType> type = searchTypeFromCommandName(QString::fromUtf8(text.left(tab)));
    if (!type)
        return std::nullopt;
    // The words are cleaned again on this side, because the line may come from any sender on the
    // socket.
    const QString words = plainWords(QString::fromUtf8(text.mid(tab + 1)));
    if (words.isEmpty())
        return std::nullopt;
    SearchParameters search;
    search.type = *type;
    search.setText(wordsField(searchTypeRow(*type).field), words);
    return search;
}
