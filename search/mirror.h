// The search server's base URL: the mirror of the city chosen in the settings.
#pragma once

#include <QString>

class MoxabelRegistry;

// The bundled local search server; README names the same port.
inline constexpr char defaultMirrorBaseUrl[] = "http://127.0.0.1:8479/wp-bin";

// Reads "MirrorCity" (default "San Francisco") and looks the city up in section "Mirrors" of
// fPathToDog + "\Channels\mirrors.ini". Missing file, section or key: defaultMirrorBaseUrl.
// The result is at most 255 characters.
QString mirrorBaseUrl(MoxabelRegistry &registry, const QString &fPathToDog);
