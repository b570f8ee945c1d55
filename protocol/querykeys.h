// The keys of a search request's query and the option codes that go with them.
#pragma once

#include <QString>
#include <QStringView>
#include <array>
#include <string_view>

namespace protocol {

namespace querykey {
inline constexpr char Type[] = "t";
inline constexpr char Operand[] = "o";
inline constexpr char Words[] = "s";
inline constexpr char LastName[] = "pl";
inline constexpr char FirstName[] = "pf";
inline constexpr char Org[] = "po";
inline constexpr char City[] = "pc";
inline constexpr char State[] = "ps";
inline constexpr char Platform[] = "sp";
} // namespace querykey

// Every key a request may carry.
inline constexpr std::array<std::string_view, 9> kQueryKeys {
    querykey::Type,
    querykey::Operand,
    querykey::Words,
    querykey::LastName,
    querykey::FirstName,
    querykey::Org,
    querykey::City,
    querykey::State,
    querykey::Platform,
};

// Values of the operand key ("o=").
namespace operand {
inline constexpr char AllWords[] = "a";
inline constexpr char AnyWords[] = "o";
inline constexpr char Phrase[] = "p";
inline constexpr char Postal[] = "s"; // people by postal address rather than e-mail
inline constexpr char MostPopular[] = "zdsl"; // software: only the archive's most popular titles
} // namespace operand

// The "matching" choice in the form's order: 0 all words, 1 any words, 2 exact phrase.
inline constexpr std::array<std::string_view, 3> kWordOperands {
    operand::AllWords,
    operand::AnyWords,
    operand::Phrase,
};

// The software platforms, in the order of the form's platform options; requests and pages name
// them so.
inline constexpr std::array<std::string_view, 6> kPlatformNames {
    "MS-Windows95",
    "MS-Windows3.x",
    "MS-WindowsNT",
    "DOS",
    "PC-Games",
    "Macintosh",
};

// Empty for an index outside the list.
QString platformName(int index);
// The index of a platform name, compared exactly; -1 for an unknown name.
int platformIndex(QStringView name);

} // namespace protocol
