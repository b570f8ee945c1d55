// Disk faults a test can bring about even as root: a full disk and a folder that cannot be written.
#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <csignal>
#include <sys/resource.h>

// While it lives, no file this process writes can grow past a few bytes: writes fail as they do
// on a full disk (EFBIG instead of ENOSPC). Files already on disk are not touched.
class FullDisk
{
public:
    explicit FullDisk(rlim_t bytes = 8)
    {
        // The limit would otherwise end the process instead of failing the write.
        std::signal(SIGXFSZ, SIG_IGN);
        m_ok = getrlimit(RLIMIT_FSIZE, &m_saved) == 0;
        if (m_ok) {
            rlimit tight = m_saved;
            tight.rlim_cur = bytes;
            m_ok = setrlimit(RLIMIT_FSIZE, &tight) == 0;
        }
    }
    ~FullDisk()
    {
        if (m_ok)
            setrlimit(RLIMIT_FSIZE, &m_saved);
    }
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;

    bool active() const { return m_ok; }

private:
    rlimit m_saved {};
    bool m_ok = false;
};

// A folder that even root cannot write to: mode 0555, and the immutable attribute when the mode
// alone does not stop us. Undone by the destructor; writable() tells whether it took.
class ReadOnlyFolder
{
public:
    explicit ReadOnlyFolder(const QString &path)
        : m_path(path)
    {
        QFile::setPermissions(path,
            QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup | QFileDevice::ExeGroup
                | QFileDevice::ReadOther | QFileDevice::ExeOther);
        if (writable())
            m_immutable = QProcess::execute(QStringLiteral("chattr"), { QStringLiteral("+i"), path }) == 0;
    }
    ~ReadOnlyFolder()
    {
        if (m_immutable)
            QProcess::execute(QStringLiteral("chattr"), { QStringLiteral("-i"), m_path });
        QFile::setPermissions(
            m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    ReadOnlyFolder(const ReadOnlyFolder &) = delete;
    ReadOnlyFolder &operator=(const ReadOnlyFolder &) = delete;

    bool writable() const
    {
        const QString probe = m_path + QStringLiteral("/.probe");
        if (!QDir().mkdir(probe))
            return false;
        QDir().rmdir(probe);
        return true;
    }

private:
    QString m_path;
    bool m_immutable = false;
};
