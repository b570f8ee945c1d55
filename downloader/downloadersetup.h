// Where the downloader finds the hand-off and puts the offline copies, from the user's settings.
#pragma once

#include <QString>
#include <optional>

class MoxabelRegistry;

namespace downloader {

// The value that holds the folder chosen in the settings window.
inline constexpr char kDownloadFolderSection[] = "General";
inline constexpr char kDownloadFolderName[] = "DownloadFolder";

// The folder chosen in the settings window, when the value names one by its full path.
std::optional<QString> chosenDownloadFolder(MoxabelRegistry &registry);

struct DownloaderSetup {
    QString installDir; // the gadget's installation folder; empty when "InstallDir" names no usable one
    QString cacheSiteFile; // the list the gadget writes below it
    QString downloadFolder; // the chosen folder, or the default one below

    // Reads "InstallDir" through the settings store, as the gadget does, and the download folder
    // chosen in the settings.
    static DownloaderSetup fromSystem();
    // The desktop's download folder (XDG_DOWNLOAD_DIR) + "/Trawlix", while no other is chosen.
    static QString defaultDownloadFolder();
};

} // namespace downloader
