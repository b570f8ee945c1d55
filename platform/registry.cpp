// REGEDIT4 hive files: parsing, rewriting without loss, atomic saves, and key handles over them.
#include "platform/registry.h"

#include "platform/savefile.h"

#include "platform/logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace platform {

namespace {

// parse requires this as the first non-blank line, compared exactly after trimming. serialize puts
// it first when a document has no header line.
const QByteArray header = QByteArrayLiteral("REGEDIT4");

// Key paths and value names are held as QString decoded from the local 8-bit encoding, while each
// line's raw bytes stay exactly as read.
QString keyText(const QByteArray &bytes)
{
    return QString::fromLocal8Bit(bytes);
}

// Key paths are kept without a trailing "\" so that "[...\General\]" and "[...\General]" agree.
QString normalisedKey(QString path)
{
    path = path.trimmed();
    while (path.endsWith(QLatin1Char('\\')))
        path.chop(1);
    return path;
}

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool isBlank(const QByteArray &line)
{
    return line.trimmed().isEmpty();
}

bool holdsLineBreak(const QByteArray &s)
{
    return s.contains('\r') || s.contains('\n') || s.contains('\0');
}

// This is the inverse of readQuoted: only '"' and '\' get a backslash, so a"b\c is written as
// "a\"b\\c".
QByteArray quoted(const QByteArray &s)
{
    QByteArray out;
    out.reserve(s.size() + 2);
    out += '"';
    for (char c : s) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

// Reads a quoted string starting at pos (which holds the opening quote). "\\" and "\"" are the
// escapes; a backslash before any other character is kept as written, so a hand-written
// "C:\Temp" reads as it looks.
std::optional<QByteArray> readQuoted(const QByteArray &line, qsizetype &pos)
{
    // Returns nullopt when pos holds no quote or the closing quote is missing. pos moves past the
    // closing quote only on success.
    if (pos >= line.size() || line[pos] != '"')
        return std::nullopt;
    QByteArray out;
    for (qsizetype i = pos + 1; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\')) {
            out += line[++i];
        } else if (c == '"') {
            pos = i + 1;
            return out;
        } else {
            out += c;
        }
    }
    return std::nullopt;
}

void skipBlanks(const QByteArray &line, qsizetype &pos)
{
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t'))
        ++pos;
}

} // namespace

// A string counts its terminating byte, so "abc" gives 4. Typed values kept as written give 0.
qint32 RegistryValue::dataSize() const
{
    switch (type) {
    case String:
        return qint32(text.size() + 1);
    case Dword:
        return 4;
    case Other:
        break;
    }
    return 0;
}

// Every row becomes a Line whose raw bytes serialize writes back, so comments, blank lines and
// unknown lines survive a rewrite. A malformed header, key line or value line makes the whole file
// fail.
std::optional<RegDocument> RegDocument::parse(const QByteArray &bytes)
{
    QByteArray data = bytes;
    // The UTF-8 byte order mark is dropped, and serialize does not write it back.
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    QList<QByteArray> rows = data.split('\n');
    // Unlike the ini reader, empty data still yields one empty row here; the check after the loop
    // turns that into an empty document.
    if (data.endsWith('\n'))
        rows.removeLast();
    for (QByteArray &row : rows) {
        if (row.endsWith('\r'))
            row.chop(1);
    }

    RegDocument doc;
    bool sawHeader = false;
    QString currentKey;
    bool inKey = false;
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const QByteArray &row = rows[r];
        const QByteArray trimmed = row.trimmed();
        Line line;
        line.raw = row;
        if (!sawHeader) {
            if (trimmed.isEmpty()) {
                doc.m_lines.append(line);
                continue;
            }
            // The header compares case-sensitively, so a file starting with "regedit4" fails.
            if (trimmed != header)
                return std::nullopt;
            sawHeader = true;
            line.kind = Line::Header;
            doc.m_lines.append(line);
            continue;
        }
        if (trimmed.isEmpty() || trimmed.startsWith(';')) {
            doc.m_lines.append(line);
            continue;
        }
        if (trimmed.startsWith('[')) {
            if (!trimmed.endsWith(']'))
                return std::nullopt;
            const QByteArray inner = trimmed.mid(1, trimmed.size() - 2);
            // After a deletion mark inKey is false, so a value line below the mark makes the parse
            // fail.
            if (inner.startsWith('-')) {
                // A deletion mark belongs in an import file; keep it, but it names no key.
                inKey = false;
                doc.m_lines.append(line);
                continue;
            }
            currentKey = normalisedKey(keyText(inner));
            // "[]" or a path made only of backslashes names nothing and fails.
            if (currentKey.isEmpty())
                return std::nullopt;
            inKey = true;
            line.kind = Line::Key;
            line.keyPath = currentKey;
            doc.m_lines.append(line);
            continue;
        }
        if (trimmed.startsWith('"') || trimmed.startsWith('@')) {
            if (!inKey)
                return std::nullopt;
            qsizetype pos = 0;
            QString name;
            // "@" is the key's default value, held under an empty name; setValue writes an empty
            // name back as "@".
            if (trimmed.startsWith('@')) {
                pos = 1;
            } else {
                const auto n = readQuoted(trimmed, pos);
                if (!n)
                    return std::nullopt;
                name = keyText(*n);
            }
            skipBlanks(trimmed, pos);
            if (pos >= trimmed.size() || trimmed[pos] != '=')
                return std::nullopt;
            ++pos;
            skipBlanks(trimmed, pos);
            const QByteArray rest = trimmed.mid(pos);
            line.kind = Line::Value;
            line.keyPath = currentKey;
            line.name = name;
            if (rest.startsWith('"')) {
                qsizetype vpos = 0;
                const auto text = readQuoted(rest, vpos);
                // Anything other than blanks after the closing quote fails the file.
                if (!text || !rest.mid(vpos).trimmed().isEmpty())
                    return std::nullopt;
                line.value = RegistryValue::fromString(*text);
            } else if (rest.left(6).toLower() == "dword:") {
                const QByteArray digits = rest.mid(6).trimmed();
                bool ok = false;
                const quint32 v = digits.toUInt(&ok, 16);
                // The value allows at most eight hex digits and no sign: "dword:0000000a" reads as
                // 10, and "dword:100000000" fails.
                if (!ok || digits.isEmpty() || digits.size() > 8 || digits.startsWith('+')
                    || digits.startsWith('-'))
                    return std::nullopt;
                line.value = RegistryValue::fromDword(v);
            } else if (rest.left(3).toLower() == "hex" || rest == "-") {
                // Binary and other typed values: kept as written, continuation lines included.
                line.value.type = RegistryValue::Other;
                // Rows are joined while the joined text ends with a backslash, keeping one Line
                // for the whole value. serialize turns the '\n' joins back into "\r\n".
                while (line.raw.trimmed().endsWith('\\') && r + 1 < rows.size())
                    line.raw += '\n' + rows[++r];
            } else {
                return std::nullopt;
            }
            doc.m_lines.append(line);
            continue;
        }
        // Anything else is kept as it is and means nothing to us.
        doc.m_lines.append(line);
    }
    // Data made only of blank lines, the empty file included, gives an empty document, so the next
    // serialize starts with a fresh header.
    if (!sawHeader && !doc.m_lines.isEmpty())
        doc.m_lines.clear(); // only blank lines: an empty hive
    return doc;
}

QByteArray RegDocument::serialize() const
{
    QByteArray out;
    bool hasHeader = false;
    for (const Line &line : m_lines)
        hasHeader = hasHeader || line.kind == Line::Header;
    // A document without a header, such as a new one, gets the header and a blank line first.
    if (!hasHeader)
        out += header + "\r\n\r\n";
    for (const Line &line : m_lines) {
        QByteArray raw = line.raw;
        // Output always uses "\r\n", whatever line ends the file was read with.
        raw.replace("\n", "\r\n");
        out += raw + "\r\n";
    }
    return out;
}

bool RegDocument::hasKey(const QString &keyPath) const
{
    const QString path = normalisedKey(keyPath);
    // The trailing backslash keeps "A\Bc" from counting as below "A\B". A listed "[A\B\C]" makes
    // hasKey("a\b") true.
    const QString below = path + QLatin1Char('\\');
    for (const Line &line : m_lines) {
        if (line.kind != Line::Key)
            continue;
        // A listed key implies every key above it.
        if (sameName(line.keyPath, path) || line.keyPath.startsWith(below, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

bool RegDocument::isValidKeyPath(const QString &keyPath)
{
    const QByteArray bytes = normalisedKey(keyPath).toLocal8Bit();
    // A "]" would close the bracket early, and a leading "-" would read as a deletion mark. The
    // path is checked after trimming and after its trailing backslashes are dropped.
    return !bytes.isEmpty() && !holdsLineBreak(bytes) && !bytes.contains(']') && !bytes.startsWith('-');
}

bool RegDocument::addKey(const QString &keyPath)
{
    const QString path = normalisedKey(keyPath);
    const QByteArray bytes = path.toLocal8Bit();
    // A key that is already listed, or implied by a deeper listing, is not added again.
    if (!isValidKeyPath(path) || hasKey(path))
        return false;
    // An empty document gets the header first. Together with the blank line added below, a new
    // file reads "REGEDIT4", a blank line, then the key.
    if (m_lines.isEmpty()) {
        Line head;
        head.kind = Line::Header;
        head.raw = header;
        m_lines.append(head);
    }
    if (!isBlank(m_lines.last().raw))
        m_lines.append(Line {});
    Line key;
    key.kind = Line::Key;
    key.keyPath = path;
    // The path is written with the spelling given, and keyPath holds the same text.
    key.raw = '[' + bytes + ']';
    m_lines.append(key);
    return true;
}

std::optional<RegistryValue> RegDocument::value(const QString &keyPath, const QString &name) const
{
    const QString path = normalisedKey(keyPath);
    // A value listed twice takes the later line, as an import of the file would.
    for (qsizetype i = m_lines.size() - 1; i >= 0; --i) {
        const Line &line = m_lines[i];
        if (line.kind == Line::Value && sameName(line.keyPath, path) && sameName(line.name, name))
            return line.value;
    }
    return std::nullopt;
}

bool RegDocument::setValue(const QString &keyPath, const QString &name, const RegistryValue &value)
{
    const QString path = normalisedKey(keyPath);
    // The name needs no other check, because quoted escapes its quotes and backslashes.
    if (holdsLineBreak(name.toLocal8Bit()))
        return false;
    QByteArray data;
    switch (value.type) {
    case RegistryValue::String:
        if (holdsLineBreak(value.text))
            return false;
        data = quoted(value.text);
        break;
    case RegistryValue::Dword:
        // The value is written as lowercase hex padded to eight digits: 255 becomes
        // "dword:000000ff".
        data = "dword:" + QByteArray::number(value.dword, 16).rightJustified(8, '0');
        break;
    // Typed values are only kept as read and never written, so they cannot be set.
    case RegistryValue::Other:
        return false;
    }
    auto valueLine = [&](const QString &keyPathAsListed, const QString &nameAsListed) {
        Line line;
        line.kind = Line::Value;
        line.raw
            = (nameAsListed.isEmpty() ? QByteArray("@") : quoted(nameAsListed.toLocal8Bit())) + '=' + data;
        line.keyPath = keyPathAsListed;
        line.name = nameAsListed;
        line.value = value;
        return line;
    };

    // An existing value keeps the spelling of its name, as the registry keeps it.
    bool replaced = false;
    // Every duplicate listing of the value is rewritten, not only the one value() reads, so all of
    // them agree afterwards. Each listing keeps its own key and name spelling.
    for (Line &existing : m_lines) {
        if (existing.kind == Line::Value && sameName(existing.keyPath, path)
            && sameName(existing.name, name)) {
            existing = valueLine(existing.keyPath, existing.name);
            replaced = true;
        }
    }
    if (replaced)
        return true;

    // A new value goes at the end of the last listing of its key, before the blank lines.
    qsizetype keyAt = -1;
    // keyAt ends at the last listing of the key, the same end that value() favours for duplicates.
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i].kind == Line::Key && sameName(m_lines[i].keyPath, path))
            keyAt = i;
    }
    if (keyAt < 0) {
        // addKey also refuses a key that hasKey finds only through a deeper listing, so such a key
        // gets no value until it is listed itself. RegistryHive::setValue reports this false as
        // invalidParameter.
        if (!addKey(path))
            return false;
        // addKey appends the key line last.
        keyAt = m_lines.size() - 1;
    }
    const Line line = valueLine(m_lines[keyAt].keyPath, name);
    qsizetype end = keyAt + 1;
    // The block ends at the next key or at any "[" line, because a deletion mark is kept without
    // the Key kind.
    while (
        end < m_lines.size() && m_lines[end].kind != Line::Key && !m_lines[end].raw.trimmed().startsWith('['))
        ++end;
    qsizetype at = end;
    // Stepping back over blank lines puts the value after the block's last value or comment,
    // keeping the blank line before the next key.
    while (at > keyAt + 1 && isBlank(m_lines[at - 1].raw))
        --at;
    m_lines.insert(at, line);
    return true;
}

// Only the path is held. Every call loads the file again, so changes made to it between calls are
// seen.
RegistryHive::RegistryHive(const QString &filePath)
    : m_path(filePath)
{ }

std::optional<RegDocument> RegistryHive::load()
{
    QFile file(m_path);
    // A missing file is an empty hive, not an error, so the first successful setValue creates it.
    if (!file.exists())
        return RegDocument {};
    QByteArray bytes;
    bool readable = file.open(QIODevice::ReadOnly);
    if (readable)
        bytes = file.readAll();
    // A read that starts but fails part way counts as unreadable, not as a short file.
    readable = readable && file.error() == QFileDevice::NoError;
    std::optional<RegDocument> doc = readable ? RegDocument::parse(bytes) : std::nullopt;
    if (!doc) {
        // One warning is given per state of the file. Repeated loads of the same bad bytes stay
        // quiet, while new contents, or a switch between unreadable and unparsable, warn again.
        const size_t h = qHash(bytes) ^ size_t(readable);
        if (h != m_warnedHash) {
            m_warnedHash = h;
            qCWarning(lcPlatform).noquote()
                << "registry file" << m_path << (readable ? "cannot be parsed" : "cannot be read")
                << "- its settings are not used and the file is left as it is";
        }
    }
    return doc;
}

bool RegistryHive::save(const RegDocument &doc)
{
    const QFileInfo info(m_path);
    if (!QDir().mkpath(info.absolutePath()))
        return false;
    return saveWholeFile(m_path, doc.serialize());
}

bool RegistryHive::isUsable()
{
    // A missing file counts as usable, since load gives an empty document for it.
    return load().has_value();
}

bool RegistryHive::openKey(const QString &keyPath)
{
    // The key need not exist. Opening only checks the path and that the hive loads, and nothing is
    // written until a value is set.
    return RegDocument::isValidKeyPath(keyPath) && load().has_value();
}

qint32 RegistryHive::query(const QString &keyPath, const QString &name, RegistryValue &out)
{
    const std::optional<RegDocument> doc = load();
    if (!doc)
        return regstatus::badDatabase;
    const std::optional<RegistryValue> v = doc->value(keyPath, name);
    if (!v)
        return regstatus::fileNotFound;
    out = *v;
    return regstatus::success;
}

qint32 RegistryHive::setValue(const QString &keyPath, const QString &name, const RegistryValue &value)
{
    std::optional<RegDocument> doc = load();
    if (!doc)
        return regstatus::badDatabase;
    // A line break in the name or text, a typed value, or a key that addKey refuses ends here with
    // nothing saved.
    if (!doc->setValue(keyPath, name, value))
        return regstatus::invalidParameter;
    if (!save(*doc)) {
        qCDebug(lcPlatform) << "cannot save value" << name << "in" << m_path;
        // Any save failure is reported as accessDenied, whatever its cause.
        return regstatus::accessDenied;
    }
    return regstatus::success;
}

qint32 RegistryHive::setValues(const QList<ValueWrite> &values)
{
    std::optional<RegDocument> doc = load();
    if (!doc)
        return regstatus::badDatabase;
    // All writes are applied in memory first. One refused write returns before the save, so none
    // of them reaches the file.
    for (const ValueWrite &w : values) {
        if (!doc->setValue(w.keyPath, w.name, w.value))
            return regstatus::invalidParameter;
    }
    if (!save(*doc)) {
        qCDebug(lcPlatform) << "cannot save" << values.size() << "values in" << m_path;
        return regstatus::accessDenied;
    }
    return regstatus::success;
}

Registry::Registry(const QString &userHivePath, const QString &machineHivePath)
    : m_user(std::make_unique<RegistryHive>(userHivePath))
    , m_machine(std::make_unique<RegistryHive>(machineHivePath))
{ }

Registry::~Registry() = default;

QString Registry::rootName(RegistryRoot root)
{
    // Every key path stored in a hive file starts with this root name, for example
    // "HKEY_CURRENT_USER\Software".
    return root == RegistryRoot::CurrentUser ? QStringLiteral("HKEY_CURRENT_USER")
                                             : QStringLiteral("HKEY_LOCAL_MACHINE");
}

Registry::Handle Registry::open(RegistryHive *hive, const QString &path)
{
    // Handle 0 is the failure value; each success takes the next number from m_next.
    if (!hive->openKey(path))
        return 0;
    const Handle h = m_next++;
    m_keys.insert(h, OpenKey { hive, path });
    return h;
}

Registry::Handle Registry::createKey(RegistryRoot root, const QString &subKey)
{
    RegistryHive *hive = root == RegistryRoot::CurrentUser ? m_user.get() : m_machine.get();
    const QString sub = normalisedKey(subKey);
    // An empty subKey opens the root itself.
    return open(hive, sub.isEmpty() ? rootName(root) : rootName(root) + QLatin1Char('\\') + sub);
}

Registry::Handle Registry::createKey(Handle parent, const QString &subKey)
{
    const auto it = m_keys.constFind(parent);
    if (it == m_keys.constEnd())
        return 0;
    const QString sub = normalisedKey(subKey);
    // The entry is copied before open() inserts into m_keys, so nothing refers into the map while
    // it changes.
    const OpenKey key = *it;
    return open(key.hive, sub.isEmpty() ? key.path : key.path + QLatin1Char('\\') + sub);
}

void Registry::closeKey(Handle key)
{
    // Closing touches no file, and an unknown handle is ignored.
    m_keys.remove(key);
}

qint32 Registry::queryValue(Handle key, const QString &name, RegistryValue &out)
{
    const auto it = m_keys.constFind(key);
    // An unknown or closed handle is rejected before any file is read.
    if (it == m_keys.constEnd())
        return regstatus::invalidHandle;
    return it->hive->query(it->path, name, out);
}

qint32 Registry::setValue(Handle key, const QString &name, const RegistryValue &value)
{
    const auto it = m_keys.constFind(key);
    if (it == m_keys.constEnd())
        return regstatus::invalidHandle;
    return it->hive->setValue(it->path, name, value);
}

qint32 Registry::setValues(const QList<KeyValue> &values)
{
    QList<RegistryHive::ValueWrite> user, machine;
    // Every handle is checked before any hive is written.
    for (const KeyValue &v : values) {
        const auto it = m_keys.constFind(v.key);
        if (it == m_keys.constEnd())
            return regstatus::invalidHandle;
        (it->hive == m_user.get() ? user : machine).append({ it->path, v.name, v.value });
    }
    if (!user.isEmpty()) {
        // The hives are saved one after the other, user first. A failure in the machine hive
        // leaves the user writes already saved.
        if (const qint32 status = m_user->setValues(user); status != regstatus::success)
            return status;
    }
    if (!machine.isEmpty())
        return m_machine->setValues(machine);
    return regstatus::success;
}

} // namespace platform
