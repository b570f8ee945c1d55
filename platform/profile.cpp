// Ini file lookups and edits that keep every line they do not change.
#include "platform/profile.h"

#include "platform/savefile.h"

#include "platform/logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include <algorithm>

namespace platform {

namespace {

// Both names are decoded from the local 8-bit encoding before the case-insensitive compare, so
// case folding also reaches letters beyond ASCII where that encoding has them.
bool sameName(const QByteArray &a, const QByteArray &b)
{
    return QString::fromLocal8Bit(a).compare(QString::fromLocal8Bit(b), Qt::CaseInsensitive) == 0;
}

// A final newline leaves an empty last element, and empty contents gives one; both are dropped. So
// "a\r\nb\n" gives "a" and "b", "" gives no lines, and "a\n\n" keeps one blank line.
QList<QByteArray> splitLines(const QByteArray &contents)
{
    QList<QByteArray> lines = contents.split('\n');
    if (contents.endsWith('\n') || contents.isEmpty())
        lines.removeLast();
    for (QByteArray &line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    return lines;
}

// The name of a section line ("[ name ]"), or nullopt for any other line.
std::optional<QByteArray> sectionName(const QByteArray &line)
{
    const QByteArray t = line.trimmed();
    if (!t.startsWith('['))
        return std::nullopt;
    const qsizetype close = t.indexOf(']');
    // A section line lacking "]" is named by the rest of the line, so "[abc" is "abc"; any text
    // after "]" is ignored.
    return (close < 0 ? t.mid(1) : t.mid(1, close - 1)).trimmed();
}

// The key of a "key=value" line, or nullopt for a line without "=".
std::optional<QByteArray> keyName(const QByteArray &line)
{
    const qsizetype eq = line.indexOf('=');
    if (eq < 0)
        return std::nullopt;
    // The key ends at the first "=", so a value may hold "=" but a key may not.
    return line.left(eq).trimmed();
}

QByteArray cleanValue(const QByteArray &raw)
{
    QByteArray v = raw.trimmed();
    // Quotes are removed only when both ends hold the same quote. Blanks inside the quotes stay,
    // so a quoted value with inner padding keeps that padding.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.mid(1, v.size() - 2);
    return v;
}

// -1 marks not found. keyLine is set only after sectionLine, because a key is matched only inside
// a section.
struct Position {
    qsizetype sectionLine = -1; // the first section with the name
    qsizetype keyLine = -1; // the first matching key line in any section with the name
};

// A section listed twice is searched in each listing, so a key under its second listing is found
// while sectionLine still points at the first. Key lines above the first section never match.
Position locate(const QList<QByteArray> &lines, const QByteArray &section, const QByteArray &key)
{
    Position pos;
    bool inSection = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (const auto name = sectionName(lines[i])) {
            inSection = sameName(*name, section);
            if (inSection && pos.sectionLine < 0)
                pos.sectionLine = i;
            continue;
        }
        if (!inSection)
            continue;
        const auto k = keyName(lines[i]);
        if (k && sameName(*k, key)) {
            pos.keyLine = i;
            return pos;
        }
    }
    return pos;
}

bool holdsLineBreak(const QByteArray &s)
{
    return s.contains('\r') || s.contains('\n') || s.contains('\0');
}

} // namespace

std::optional<QByteArray> profileValue(
    const QByteArray &contents, const QByteArray &section, const QByteArray &key)
{
    const QList<QByteArray> lines = splitLines(contents);
    const Position pos = locate(lines, section, key);
    if (pos.keyLine < 0)
        return std::nullopt;
    const QByteArray &line = lines[pos.keyLine];
    return cleanValue(line.mid(line.indexOf('=') + 1));
}

std::optional<QByteArray> readProfileValue(
    const QByteArray &section, const QByteArray &key, const QString &fileName)
{
    // A missing or unreadable file reads the same as an absent key.
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return profileValue(file.readAll(), section, key);
}

qint32 GetPrivateProfileString(const QByteArray &section, const QByteArray &key,
    const QByteArray &defaultValue, QByteArray &returned, qint32 size, const QString &fileName)
{
    QByteArray value;
    if (const auto found = readProfileValue(section, key, fileName)) {
        value = *found;
    } else {
        value = defaultValue;
        while (value.endsWith(' '))
            value.chop(1);
    }
    // size counts a terminating byte. Value "hello" with size 4 gives "hel" and returns 3; a size
    // of 1 or less gives an empty result and 0.
    returned = size > 0 ? value.left(size - 1) : QByteArray();
    return qint32(returned.size());
}

qint32 GetPrivateProfileInt(
    const QByteArray &section, const QByteArray &key, qint32 defaultValue, const QString &fileName)
{
    const auto found = readProfileValue(section, key, fileName);
    // An empty value gives the default, but a value that starts with no digit gives 0.
    if (!found || found->isEmpty())
        return defaultValue;
    const QByteArray &v = *found;
    qsizetype i = 0;
    const bool negative = v.startsWith('-');
    if (negative || v.startsWith('+'))
        ++i;
    // n keeps only the low 32 bits: "4294967297" gives 1, and "-5" gives 0u - 5, which converts
    // back to -5 as qint32.
    quint32 n = 0; // wraps like the 32-bit original
    for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i)
        n = n * 10u + quint32(v[i] - '0');
    return qint32(negative ? 0u - n : n);
}

namespace {

// contents with key=value set in section, every other line kept; nullopt when a name or the value
// cannot be written as an ini line.
std::optional<QByteArray> editedProfile(
    const QByteArray &contents, const QByteArray &section, const QByteArray &key, const QByteArray &value)
{
    const QByteArray keyTrimmed = key.trimmed();
    // A "]" in the section would end its header early. An "=" in the key would move where the
    // value starts, a key starting with "[" would read as a section line, and an empty key could
    // never be found again.
    if (holdsLineBreak(section) || section.contains(']') || holdsLineBreak(key) || key.contains('=')
        || keyTrimmed.isEmpty() || keyTrimmed.startsWith('[') || holdsLineBreak(value)) {
        qCDebug(lcPlatform) << "refusing to write ini key" << key << "in" << section;
        return std::nullopt;
    }
    // Keep the file's own line ends; a new file gets the ones the ini format was made with.
    const QByteArray eol = contents.contains('\n') && !contents.contains("\r\n") ? "\n" : "\r\n";

    QList<QByteArray> lines = splitLines(contents);
    const Position pos = locate(lines, section, key);
    if (pos.keyLine >= 0) {
        const QByteArray &old = lines[pos.keyLine];
        // The key keeps its spelling but loses the blanks around "=". The value is written as
        // given, so a value with outer blanks or quotes reads back trimmed and unquoted.
        lines[pos.keyLine] = old.left(old.indexOf('=')).trimmed() + '=' + value;
    } else if (pos.sectionLine >= 0) {
        // The new key goes after the last non-blank line of the section's first listing, ahead of
        // the blanks that separate it from the next section. In "[a]", "x=1", "", "[b]" it lands
        // between "x=1" and the blank line.
        qsizetype end = pos.sectionLine + 1;
        while (end < lines.size() && !sectionName(lines[end]))
            ++end;
        while (end > pos.sectionLine + 1 && lines[end - 1].trimmed().isEmpty())
            --end;
        lines.insert(end, keyTrimmed + '=' + value);
    } else {
        // A blank line separates the new section from the one above, unless the file is empty or
        // already ends with a blank line.
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
            lines.append(QByteArray());
        lines.append('[' + section + ']');
        lines.append(keyTrimmed + '=' + value);
    }

    QByteArray out;
    // Every line, the last one included, gets a line end, so the file always ends with one.
    for (const QByteArray &line : lines)
        out += line + eol;
    return out;
}

} // namespace

bool WritePrivateProfileString(
    const QByteArray &section, const QByteArray &key, const QByteArray &value, const QString &fileName)
{
    return WritePrivateProfileStrings(section, { { key, value } }, fileName);
}

bool WritePrivateProfileStrings(const QByteArray &section,
    const QList<std::pair<QByteArray, QByteArray>> &values, const QString &fileName)
{
    QFile in(fileName);
    QByteArray contents;
    // A file that does not exist starts as empty text. One that exists but cannot be opened fails
    // before anything is written.
    if (in.exists()) {
        if (!in.open(QIODevice::ReadOnly))
            return false;
        contents = in.readAll();
        in.close();
    }
    // Each edit works on the text the previous one produced, so a key given twice ends with its
    // later value. A refused pair returns before the file is touched.
    for (const auto &[key, value] : values) {
        const std::optional<QByteArray> edited = editedProfile(contents, section, key, value);
        if (!edited)
            return false;
        contents = *edited;
    }

    if (!QDir().mkpath(QFileInfo(fileName).absolutePath()))
        return false;
    return saveWholeFile(fileName, contents);
}

QList<QByteArray> profileKeys(const QByteArray &contents, const QByteArray &section)
{
    QList<QByteArray> keys;
    bool inSection = false;
    // Key lines above the first section, and lines such as "=x" with an empty key, are skipped.
    for (const QByteArray &line : splitLines(contents)) {
        if (const auto name = sectionName(line)) {
            inSection = sameName(*name, section);
            continue;
        }
        const auto k = inSection ? keyName(line) : std::nullopt;
        if (!k || k->isEmpty())
            continue;
        // The first of two spellings of a key is the one a lookup finds.
        const bool known = std::any_of(
            keys.cbegin(), keys.cend(), [&](const QByteArray &seen) { return sameName(seen, *k); });
        if (!known)
            keys.append(*k);
    }
    return keys;
}

} // namespace platform
