// Ini files read and written with the rules of the Windows profile calls.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

namespace platform {

// Section and key names compare without case; a value is trimmed and loses one surrounding pair
// of quotes; the first matching key wins. Names and values are bytes in the platform's 8-bit
// text. Every file is read afresh on each call.

// The value, or defaultValue (trailing blanks removed) when the key is absent; cut to size − 1
// characters into returned. Returns the number of characters copied.
qint32 GetPrivateProfileString(const QByteArray &section, const QByteArray &key,
    const QByteArray &defaultValue, QByteArray &returned, qint32 size, const QString &fileName);

// The value's leading decimal number (0 when it starts with no digits), or defaultValue when the
// key is absent or empty.
qint32 GetPrivateProfileInt(
    const QByteArray &section, const QByteArray &key, qint32 defaultValue, const QString &fileName);

// Sets key=value, adding the section and the file (and its folder) when missing; every other
// line stays as it was. The file is replaced atomically. False when the file cannot be read or
// written, or a name or the value holds a line break (it would turn into a line of its own).
bool WritePrivateProfileString(
    const QByteArray &section, const QByteArray &key, const QByteArray &value, const QString &fileName);

// Sets several keys of one section in a single replacement of the file: all of them are written
// or, when any cannot be, none.
bool WritePrivateProfileStrings(const QByteArray &section,
    const QList<std::pair<QByteArray, QByteArray>> &values, const QString &fileName);

// The keys of a section in the order of the file, each once (the spelling a lookup finds first).
QList<QByteArray> profileKeys(const QByteArray &contents, const QByteArray &section);

// The value as GetPrivateProfileString reads it (not cut), or nullopt when the key is absent.
std::optional<QByteArray> readProfileValue(
    const QByteArray &section, const QByteArray &key, const QString &fileName);

// The same lookup in the text of an ini file.
std::optional<QByteArray> profileValue(
    const QByteArray &contents, const QByteArray &section, const QByteArray &key);

} // namespace platform
