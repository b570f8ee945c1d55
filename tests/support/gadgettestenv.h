// A throw-away user for window tests: private XDG folders, an installation folder named by the
// machine hive, and the settings and mirror a test asks for.
#pragma once

#include "support/testfiles.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <memory>

class GadgetTestEnv
{
public:
    GadgetTestEnv()
    {
        if (!m_dir.isValid())
            qFatal("no temporary folder");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath("config")));
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(m_dir.filePath("xdg")));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(m_dir.filePath("cache")));
        m_install = m_dir.filePath("install");
        QDir().mkpath(m_install + "/Searches/results");
        writeFile(m_dir.filePath("xdg/Marbrook/Nimbra/machine.reg"),
            "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Marbrook\\Nimbra\\Setup]\r\n\"InstallDir\"=\""
                + m_install.toUtf8() + "\"\r\n");
    }

    const QString &install() const { return m_install; }
    QString filePath(const QString &relative) const { return m_dir.filePath(relative); }

    // The default mirror points at a loopback server on port.
    void setMirrorPort(quint16 port) const
    {
        writeFile(m_install + "/Channels/mirrors.ini",
            "[Mirrors]\r\nSan Francisco=http://127.0.0.1:" + QByteArray::number(port) + "/wp-bin\r\n");
    }

    // Per-user values, as REGEDIT4 lines below [HKEY_CURRENT_USER\SOFTWARE\Marbrook\Nimbra\<section>].
    void setUserValues(const QByteArray &section, const QByteArray &lines) const
    {
        writeFile(m_dir.filePath("config/Marbrook/Nimbra/user.reg"),
            "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\SOFTWARE\\Marbrook\\Nimbra\\" + section + "]\r\n" + lines);
    }

    static void writeFile(const QString &path, const QByteArray &data) { writeAll(path, data); }

private:
    QTemporaryDir m_dir;
    QString m_install;
};
