// Mirror choice: the city setting looked up in the installation's mirror list.
#include "search/mirror.h"

#include "platform/paths.h"
#include "platform/profile.h"
#include "settings/moxabelregistry.h"

QString mirrorBaseUrl(MoxabelRegistry &registry, const QString &fPathToDog)
{
    QByteArray city = QByteArrayLiteral("San Francisco");
    if (const auto chosen
        = registry.readStringValue(QStringLiteral("Internet"), QStringLiteral("MirrorCity")))
        city = *chosen;

    const QString mirrorFile = platform::dataPath(fPathToDog, QStringLiteral("\\Channels\\mirrors.ini"));
    QByteArray base;
    // A 256-byte buffer: the URL is at most 255 characters.
    platform::GetPrivateProfileString(
        QByteArrayLiteral("Mirrors"), city, QByteArray(defaultMirrorBaseUrl), base, 256, mirrorFile);
    return QString::fromLocal8Bit(base);
}
