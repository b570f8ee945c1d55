// Mirror choice: the city setting looked up in the installation's mirror list.
#include "search/mirror.h"

#include "platform/paths.h"
#include "platform/profile.h"
#include "settings/moxabelregistry.h"

#include <QFile>
#include <QUrl>

QString mirrorFilePath(const QString &fPathToDog)
{
    return platform::dataPath(fPathToDog, QStringLiteral("\\Channels\\mirrors.ini"));
}

QByteArray mirrorUrlForCity(const QString &fPathToDog, const QByteArray &city)
{
    QByteArray base;
    // A 256-byte buffer: the URL is at most 255 characters.
    platform::GetPrivateProfileString(QByteArrayLiteral("Mirrors"), city, QByteArray(defaultMirrorBaseUrl),
        base, kMaxMirrorUrlLength + 1, mirrorFilePath(fPathToDog));
    return base;
}

QString mirrorBaseUrl(MoxabelRegistry &registry, const QString &fPathToDog)
{
    // Starts at the bundled city, so a missing "MirrorCity" value still finds the default mirror.
    QByteArray city = QByteArray(defaultMirrorCity);
    if (const auto chosen
        = registry.readStringValue(QStringLiteral("Internet"), QStringLiteral("MirrorCity")))
        city = *chosen;
    return QString::fromLocal8Bit(mirrorUrlForCity(fPathToDog, city));
}

QList<QByteArray> mirrorCities(const QString &fPathToDog)
{
    QByteArray contents;
    // A file that cannot be opened leaves contents empty, so the list then holds only the default
    // city.
    QFile file(mirrorFilePath(fPathToDog));
    if (file.open(QIODevice::ReadOnly))
        contents = file.readAll();
    // The default city goes first and is skipped below in any case, so keys "Boston" and "SAN
    // FRANCISCO" give {"San Francisco", "Boston"}.
    QList<QByteArray> cities { QByteArray(defaultMirrorCity) };
    for (const QByteArray &city : platform::profileKeys(contents, QByteArrayLiteral("Mirrors"))) {
        if (QString::fromLocal8Bit(city).compare(QLatin1String(defaultMirrorCity), Qt::CaseInsensitive) != 0)
            cities.append(city);
    }
    return cities;
}

std::optional<QString> mirrorUrlProblem(const QString &url)
{
    const QString problem
        = QStringLiteral("The server address must be an http:// address with a host name, for example "
                         "http://search.example.net/wp-bin.");
    // Checked character by character first, so a space, tab or line break anywhere gives the
    // general message.
    for (const QChar c : url) {
        if (c.isSpace() || c.category() == QChar::Other_Control)
            return problem;
    }
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.scheme() != QLatin1String("http") || parsed.host().isEmpty()
        || !parsed.userInfo().isEmpty() || parsed.hasFragment())
        return problem;
    // Counted in local 8-bit bytes, the form the lookup stores, so a name with accented letters
    // can fail with fewer than 255 characters.
    if (url.toLocal8Bit().size() > kMaxMirrorUrlLength)
        return QStringLiteral("The server address may be at most %1 characters long.")
            .arg(kMaxMirrorUrlLength);
    return std::nullopt;
}

std::optional<QString> mirrorCityProblem(const QString &city)
{
    // Blanks at either end are trimmed first, so an all-blank name counts as empty.
    const QString name = city.trimmed();
    if (name.isEmpty())
        return QStringLiteral("Enter a name for the new server.");
    for (const QChar c : name) {
        // In an INI file these characters would split the key, start a section header or start a
        // comment.
        if (c == u'=' || c == u'[' || c == u']' || c == u';' || c.category() == QChar::Other_Control)
            return QStringLiteral("A server name cannot contain \"=\", \";\", \"[\" or \"]\".");
    }
    return std::nullopt;
}
