// Registry keys with string and number values, kept in REGEDIT4 text files (one file per hive).
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace platform {

// Status codes returned by the registry calls; the values are the ones Windows uses, so a caller
// that compares against them reads the same either way.
namespace regstatus {
constexpr qint32 success = 0;
constexpr qint32 fileNotFound = 2; // the value does not exist
constexpr qint32 accessDenied = 5; // the hive file cannot be written
constexpr qint32 invalidHandle = 6;
constexpr qint32 invalidParameter = 87; // a name or string the file format cannot hold
constexpr qint32 moreData = 234; // the caller's buffer is too small
constexpr qint32 badDatabase = 1009; // the hive file cannot be read or parsed
constexpr qint32 unsupportedType = 1630; // the value has another type than the one asked for
} // namespace regstatus

struct RegistryValue {
    enum Type { String = 1, Dword = 4, Other = -1 }; // REG_SZ, REG_DWORD, anything else (kept as is)
    Type type = String;
    QByteArray text; // String: the bytes without the terminating NUL
    quint32 dword = 0; // Dword

    static RegistryValue fromString(const QByteArray &s) { return { String, s, 0 }; }
    static RegistryValue fromDword(quint32 v) { return { Dword, {}, v }; }
    // Size in bytes as the registry reports it: strings count their terminating NUL.
    qint32 dataSize() const;
};

// The text of one REGEDIT4 file: keys and their values, plus every other line (comments, values
// of other types) kept so that a rewrite loses nothing. Key paths are full paths beginning with
// the root ("HKEY_CURRENT_USER\SOFTWARE\..."); keys and value names compare without case.
class RegDocument
{
public:
    // nullopt when the bytes are not a REGEDIT4 file this class can rewrite without loss.
    static std::optional<RegDocument> parse(const QByteArray &bytes);
    // The file text: CRLF line ends, ending with a line break.
    QByteArray serialize() const;

    // Not empty, no line break, no "]", not starting with "-" (a deletion mark).
    static bool isValidKeyPath(const QString &keyPath);
    bool hasKey(const QString &keyPath) const;
    // Adds the key line when the key is not listed yet; true when the document changed.
    bool addKey(const QString &keyPath);
    std::optional<RegistryValue> value(const QString &keyPath, const QString &name) const;
    // Adds the key when needed. False when the name or value cannot be written as REGEDIT4 text
    // (a line break would end the line and start a key of its own).
    bool setValue(const QString &keyPath, const QString &name, const RegistryValue &value);

private:
    struct Line {
        enum Kind { Header, Key, Value, Other };
        Kind kind = Other;
        QByteArray raw; // the line as read (several lines joined by "\n" for a continued value)
        QString keyPath; // Key: its path; Value: the key it belongs to
        QString name; // Value: its name ("" for "@")
        RegistryValue value;
    };
    QList<Line> m_lines;
};

// One hive file. It is read afresh for every call (the files are small), so two stores in one
// process, or two processes, see each other's writes at once. A file that exists but cannot be
// read or parsed makes the hive unusable: it is never written, and a warning is logged.
class RegistryHive
{
public:
    explicit RegistryHive(const QString &filePath);

    const QString &filePath() const { return m_path; }
    bool isUsable();
    // True when the key can be used: the hive is usable and the path fits in a key line. A key
    // is written with its first value, so that merely opening the settings creates no file.
    bool openKey(const QString &keyPath);
    // Status 0 and the value, fileNotFound when absent, badDatabase when the hive is unusable.
    qint32 query(const QString &keyPath, const QString &name, RegistryValue &out);
    qint32 setValue(const QString &keyPath, const QString &name, const RegistryValue &value);

    struct ValueWrite {
        QString keyPath;
        QString name;
        RegistryValue value;
    };
    // Sets every value in one replacement of the file: all are stored, or none (status says why).
    qint32 setValues(const QList<ValueWrite> &values);

private:
    // The current contents; nullopt when the file cannot be read or parsed.
    std::optional<RegDocument> load();
    bool save(const RegDocument &doc);

    QString m_path;
    size_t m_warnedHash = 0; // the unusable contents already warned about
};

enum class RegistryRoot { CurrentUser, LocalMachine };

// Key handles over the two hives, in the manner of the Windows registry calls: a handle is a
// non-zero number that names an open key, 0 names none.
class Registry
{
public:
    using Handle = quint32;

    Registry(const QString &userHivePath, const QString &machineHivePath);
    ~Registry();
    Registry(const Registry &) = delete;
    Registry &operator=(const Registry &) = delete;

    // Opens root\subKey, which comes into being with its first value; 0 when the hive is unusable.
    Handle createKey(RegistryRoot root, const QString &subKey);
    // Opens parent\subKey the same way; 0 when parent is no open key or its hive is unusable.
    Handle createKey(Handle parent, const QString &subKey);
    void closeKey(Handle key);

    // Status 0 and the value, or the reason it cannot be read.
    qint32 queryValue(Handle key, const QString &name, RegistryValue &out);
    qint32 setValue(Handle key, const QString &name, const RegistryValue &value);

    struct KeyValue {
        Handle key = 0;
        QString name;
        RegistryValue value;
    };
    // Sets several values; those of one hive go into its file together, all or none. Values of
    // both hives are two writes, the per-user hive's first.
    qint32 setValues(const QList<KeyValue> &values);

    static QString rootName(RegistryRoot root);

private:
    struct OpenKey {
        RegistryHive *hive = nullptr;
        QString path;
    };
    Handle open(RegistryHive *hive, const QString &path);

    std::unique_ptr<RegistryHive> m_user;
    std::unique_ptr<RegistryHive> m_machine;
    QHash<Handle, OpenKey> m_keys;
    Handle m_next = 1;
};

} // namespace platform
