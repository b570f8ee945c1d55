// Reads wget's log (its standard error in the C locale) as it arrives: progress, the files saved
// and, when the page does not come, why not in words.
#pragma once

#include <QByteArray>
#include <QString>

namespace downloader {

class WgetLog final
{
public:
    // Takes the next piece of the log; a line may arrive in several pieces.
    void feed(const QByteArray &bytes);
    // The log has ended: a last line without a line end is read too.
    void finish();

    // Bytes received for this item so far, over all its files.
    qint64 bytesReceived() const { return m_completedBytes + m_currentBytes; }
    // Of the file now arriving: per cent done, -1 when its length is not known.
    int percent() const;
    // The transfer rate wget last reported, bytes per second; 0 before the first report.
    qint64 bytesPerSecond() const { return m_bytesPerSecond; }

    // True once the page itself is complete on disk (wget always fetches the page before the
    // files it needs; a page it already had in full counts).
    bool pageSaved() const { return m_filesSaved > 0; }
    // The page's file as wget named it (relative to its working folder); empty when not known.
    QString pageFile() const { return m_pageFile; }
    int filesSaved() const { return m_filesSaved; }

    // Why the last failing request failed, in words; empty when no failure was logged.
    QString failure() const { return m_failure; }

    // wget could not write a file: the disk is full, a file too large or the folder not writable.
    bool writeFailed() const { return m_writeFailed; }
    // The file failed for being larger than the file size limit.
    bool fileTooLarge() const { return m_fileTooLarge; }

    // The failure wget's exit status stands for, for a log that named none.
    static QString exitStatusText(int exitCode);

private:
    void readLine(const QByteArray &line);
    void readProgress(const QByteArray &line, bool complete);

    QByteArray m_pending;
    qint64 m_completedBytes = 0;
    qint64 m_currentBytes = 0;
    qint64 m_currentLength = -1;
    qint64 m_bytesPerSecond = 0;
    int m_reportedPercent = -1;
    int m_filesSaved = 0;
    QString m_pageFile;
    QString m_failure;
    bool m_writeFailed = false;
    bool m_fileTooLarge = false;
};

} // namespace downloader
