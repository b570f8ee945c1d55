// The search server's base URL: the mirror of the city chosen in the settings.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

class MoxabelRegistry;

// The bundled local search server; README names the same port.
inline constexpr char defaultMirrorBaseUrl[] = "http://127.0.0.1:8479/wp-bin";
// The city used when "MirrorCity" is absent: the bundled server's.
inline constexpr char defaultMirrorCity[] = "San Francisco";
// The longest base URL the lookup returns.
inline constexpr qsizetype kMaxMirrorUrlLength = 255;

// Reads "MirrorCity" (default "San Francisco") and looks the city up in section "Mirrors" of
// fPathToDog + "\Channels\mirrors.ini". Missing file, section or key: defaultMirrorBaseUrl.
// The result is at most 255 characters.
QString mirrorBaseUrl(MoxabelRegistry &registry, const QString &fPathToDog);

// fPathToDog + "\Channels\mirrors.ini", found in any spelling of its folders.
QString mirrorFilePath(const QString &fPathToDog);
// The base URL of city as the lookup above gives it (the default one when the file lacks it).
QByteArray mirrorUrlForCity(const QString &fPathToDog, const QByteArray &city);
// The cities of the mirror file in its order, "San Francisco" first whether listed or not.
QList<QByteArray> mirrorCities(const QString &fPathToDog);

// Why url cannot be a mirror's base URL (an http address with a host, no blanks, at most 255
// characters), or nullopt when it can.
std::optional<QString> mirrorUrlProblem(const QString &url);
// Why city cannot be a key of the mirror file, or nullopt when it can.
std::optional<QString> mirrorCityProblem(const QString &city);
