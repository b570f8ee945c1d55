// The downloader's command line: "start,N".
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace downloader {

constexpr int kDefaultParallel = 4;
constexpr int kMaxParallel = 8;

// How many items to fetch at once for the arguments after the program name, or nullopt when
// they are not a start command. "start," with anything but 1 to 8 after it means 4.
std::optional<int> parseStartCommand(const QStringList &arguments);

// The short text printed for any other command line.
QString usageText();

} // namespace downloader
