// The check file "checks.tjc": one little-endian 32-bit check flag per results-grid row, no header.
#pragma once

#include <QList>
#include <QString>
#include <optional>

// Writes one record per flag, replacing the file. No rows, no file: returns true and writes nothing.
bool writeCheckFile(const QString &path, const QList<qint32> &checks);

// The flags of the first rowCount rows. A file shorter than the grid gives fewer flags: the rows
// beyond its end keep the flags they have. nullopt when the file cannot be read.
std::optional<QList<qint32>> readCheckFile(const QString &path, qsizetype rowCount);
