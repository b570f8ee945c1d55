// What a Debian package is to a person searching for software: an application, a program, or a
// part of something else (a library, headers, documentation, data, a plugin, a language binding),
// and which of those parts a search's words ask for. QtCore only.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace server {

// Stored in the index (docs.role): never renumber.
enum class PackageRole : quint8 {
    Unknown = 0, // not a Debian package, or nothing says
    Application = 1, // a program with a window
    Program = 2, // a program run in a terminal, a service
    Library = 3,
    Development = 4, // headers, static libraries, -dev
    Documentation = 5,
    Data = 6,
    Common = 7, // files shared by a program's packages
    Plugin = 8, // plugins, extensions, add-ons
    Binding = 9, // a language's module, binding or package
    Debug = 10,
    Translation = 11, // translations, dictionaries, help in other languages
    Transitional = 12, // an empty package kept for upgrades
};
constexpr int kPackageRoles = 13;

// A bit per role.
using RoleMask = quint32;
constexpr RoleMask roleBit(PackageRole r)
{
    return RoleMask(1) << int(r);
}
// The roles that are part of something else: listed after the programs unless asked for.
constexpr RoleMask kSupportingRoles
    = ~(roleBit(PackageRole::Unknown) | roleBit(PackageRole::Application) | roleBit(PackageRole::Program))
    & ((RoleMask(1) << kPackageRoles) - 1);

struct PackageFacts {
    QByteArray name;
    QByteArray section; // without its archive area ("contrib/net" is "net")
    QByteArray tags; // debtags, comma separated
    QByteArray summary;
    bool desktopEntry = false; // an installed desktop entry or metainfo names a graphical application
    bool terminalEntry = false; // ... or one that runs in a terminal
};

PackageRole classifyPackage(const PackageFacts &p);

// Words people use for what the debtags say a program does ("use::editing" with
// "works-with::image" gives "editor image picture photo ..."), for the searched keywords.
QString tagKeywords(const QByteArray &tags);

// The parts of a package name people type: "libpng16-16" gives "libpng png", "python3-requests"
// gives "python".
QString nameVariants(const QString &name);

// The key under which a search names a package: lower case, "-dev" and a trailing soname or
// version left out ("libpng16-16" and "libpng-dev" are both "libpng"). Words are joined by "-".
QString packageNameKey(const QString &name);
QString queryNameKey(const QStringList &words);

// The supporting roles the words ask for ("libpng", "gimp plugin", "python3 requests", "-dev").
RoleMask askedRoles(const QStringList &words);

// The factor a package's relevance is multiplied with: its role's weight, and its popularity
// (strongly for "best rated", with installed packages first, lightly otherwise). Rounded to
// float, so that the ranking can keep them in memory at half the size and still multiply with
// exactly the value the index holds.
double relevanceFactor(PackageRole role, double popularity, bool installed, bool mostPopular);

} // namespace server
