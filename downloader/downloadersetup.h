// Where the downloader finds the hand-off and puts the offline copies, from the user's settings.
#pragma once

#include <QString>

namespace downloader {

struct DownloaderSetup {
    QString installDir; // the gadget's installation folder; empty when "InstallDir" names no usable one
    QString cacheSiteFile; // the list the gadget writes below it
    QString downloadFolder; // the user's download folder + "/Trawlix"

    // Reads "InstallDir" through the settings store, as the gadget does, and the download folder
    // of the desktop (XDG_DOWNLOAD_DIR).
    static DownloaderSetup fromSystem();
};

} // namespace downloader
