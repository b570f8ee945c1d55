// Turns the program's data paths (install folder + a relative path written with "\") into real paths.
#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// "\" becomes "/", and each component that already exists on disk is matched without regard to
// case, so "Searches" finds a folder made as "searches". Components that do not exist yet keep
// the spelling given, which is the spelling new folders are created with.
QString realPath(const QString &path);

// realPath(base + relative), the form every data path of the program takes.
QString dataPath(const QString &base, const QString &relative);

// The short (8.3) form of a path where the file system has one; elsewhere the path itself.
QByteArray shortPathName(const QByteArray &path);

} // namespace platform
