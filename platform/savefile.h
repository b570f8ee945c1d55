// Replacing a file's whole contents so that a failed write leaves the old file as it was.
#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// Writes bytes beside path and renames them over it. False, with the reason in why when given,
// if any byte could not be written; the old file, or none, is then left in place.
bool saveWholeFile(const QString &path, const QByteArray &bytes, QString *why = nullptr);

} // namespace platform
