// Logging category of the downloader.
#include "downloader/downloaderlog.h"

Q_LOGGING_CATEGORY(lcDownloader, "trawlix.downloader")
