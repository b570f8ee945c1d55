// The per-user installation folder: where "Machine"/"InstallDir" leads, and the first start that
// lays the folder out from the files the package installed. QtCore only.
#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class MoxabelRegistry;

// The installation folder a setting names, or why it names none that can be used.
struct InstallFolder {
    QString path; // absolute, "/"-separated; empty when problem is set
    QString problem; // for the user: what is wrong with the setting and how to mend it
};

// The folder used when the machine settings name none: $XDG_DATA_HOME/trawlix, with the usual
// ~/.local/share when XDG_DATA_HOME is unset or not absolute.
QString defaultInstallFolder(const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment());

// The folder for a value of "InstallDir" (nullopt: the setting is absent, so the default).
// "%NAME%" stands for the environment variable NAME, so one machine-wide value can lead every
// user to a folder of their own; XDG_DATA_HOME and HOME have their usual defaults when unset.
// "\" is a folder separator. An empty value, a relative path, the file system's root and a
// variable that is not set are problems: every data path is built on this folder.
// hivePath, when given, is named in the problem text so that the reader knows what to edit.
InstallFolder installFolderFromValue(const std::optional<QByteArray> &value, const QString &hivePath = {},
    const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment());

// "Machine"/"InstallDir" read through the settings store, then installFolderFromValue().
InstallFolder readInstallFolder(MoxabelRegistry &registry, const QString &hivePath = {});

// What a first start copies into a new installation folder.
struct UserInstallationSources {
    QString dataDir; // the package's shared files; its resources/ holds the sounds and the help page
    QString downloader; // the installed downloader, linked into the folder as "RufoDownloader"
    QByteArray mirrorList; // Channels/mirrors.ini of a new folder
};

struct UserInstallation {
    QString folder;
    QString problem; // set when the folder cannot be used; nothing below the root was written
    QStringList made; // what this start created, relative to the folder
    QStringList warnings; // parts that could not be made; the gadget runs without them
};

// The port of a user's own search server, chosen at the first start and kept in the mirror list:
// derived from the uid, so that the users of one machine each get a port of their own, or the
// first of the following ones that isFree accepts; 0 when none is free.
quint16 chooseServerPort(uint uid, const std::function<bool(quint16)> &isFree);
// Nothing listens on 127.0.0.1:port, so a server of this user can.
bool loopbackPortFree(quint16 port);
// The mirror list of a new installation: the bundled city at the user's own server.
QByteArray newMirrorList(quint16 port);

// Makes sure the folder and its parts exist: Searches/results, Channels/mirrors.ini,
// Delivery/User, resources/ with every file of the data folder's resources/, and the downloader
// link. Only what is missing is made: an existing folder, file or link is never replaced, so a
// user's changes (and an older layout spelled "searches") stay as they are. Then every folder of
// the installation is made 0700 and every file 0600 (links are left alone), also in one made
// under a looser umask or by an older version.
UserInstallation ensureUserInstallation(const InstallFolder &where, const UserInstallationSources &from);
