// The pages the downloader saved for reading offline, as one live source: each page's title and
// visible text, opened as the copy on disk, described with the address it came from.
#pragma once

#include "server/livesource.h"

#include <QSet>
#include <functional>
#include <memory>

namespace server {

struct HtmlText {
    QString title;
    QString text; // the visible text, blanks folded
};

// Through libxml2's HTML parser; script, style and the like are not text. Empty for what is not
// a page at all.
HtmlText htmlText(const QByteArray &html);

// The download folder (the downloader's Trawlix folder) as the settings name it now; asked at
// each refresh so that a folder the user moves is followed.
using DownloadFolderFn = std::function<QString()>;

class SavedPagesFinder final : public SourceFinder
{
public:
    explicit SavedPagesFinder(DownloadFolderFn folder);
    LiveSourceList find(const SourceSettings &settings) override;

private:
    DownloadFolderFn m_folder;
    std::shared_ptr<QSet<QString>> m_told; // pages skipped and said so in the log
};

// The downloader's folder for the user running this program.
QString downloaderFolder();

} // namespace server
