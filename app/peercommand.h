// What a later start of the program asks of the running gadget: the command line turned into one
// socket line, and that line read back on the gadget's side.
#pragma once

#include "search/searchparameters.h"
#include "search/searchtype.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

// The instance socket drops longer lines, line end not counted.
inline constexpr qsizetype kMaxPeerLineBytes = 256;
// The line that asks the running gadget to open its settings window.
inline constexpr char kSettingsPeerLine[] = "settings";

struct CommandLineRequest {
    enum class Kind {
        None, // no request: the gadget starts, or comes to the front, as always
        Show, // --show
        Settings, // --settings
        Search, // --type NAME WORDS
        Usage, // a request that cannot be made: the usage text, exit 2
        TooLong, // the words do not fit in one socket line: exit 2
    };
    Kind kind = Kind::None;
    QByteArray line; // Show, Settings and Search: the line to send, without its line end
    int qtArgumentCount = 0; // the arguments before the request, program name included, for Qt
};

// arguments: the whole command line, program name first. Everything after the type name is
// words, never options.
CommandLineRequest commandLineRequest(const QStringList &arguments);

// The type a command line or a search line names by its internal name, compared exactly; only
// types with a field to put words in.
std::optional<SearchType> searchTypeFromCommandName(QStringView name);

// The search line: "search:" + type name + TAB + words; nothing when it is not one or names no
// usable type or no words. The search names the type and the words in that type's field.
std::optional<SearchParameters> peerSearchFrom(const QByteArray &line);
