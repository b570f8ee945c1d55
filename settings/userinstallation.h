// The per-user installation folder: where "Machine"/"InstallDir" leads, and the first start that
// lays the folder out from the files the package installed. QtCore only.
#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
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

// Makes sure the folder and its parts exist: Searches/results, Channels/mirrors.ini,
// Delivery/User, resources/ with every file of the data folder's resources/, and the downloader
// link. Only what is missing is made: an existing folder, file or link is never replaced, so a
// user's changes (and an older layout spelled "searches") stay as they are.
UserInstallation ensureUserInstallation(const InstallFolder &where, const UserInstallationSources &from);
