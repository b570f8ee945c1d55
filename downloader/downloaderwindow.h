// The downloader's small window: a row per item (address, progress, state, Cancel), the overall
// progress, the summary line and the buttons. It shows the queue; the queue does the work.
#pragma once

#include <QWidget>

class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace downloader {

class DownloadQueue;

class DownloaderWindow final : public QWidget
{
    Q_OBJECT
public:
    explicit DownloaderWindow(DownloadQueue &queue, QWidget *parent = nullptr);

    // A line above the list for a hand-off that gave nothing to fetch; empty hides it.
    void showMessage(const QString &text);
    QString message() const;

signals:
    void openFolderRequested();
    // A done row asks for its saved copy: double-click, Enter or "Open" in the row menu.
    void openItemRequested(int index);

private:
    void addRow(int index);
    void updateRow(int index);
    void updateTotals();
    bool canOpen(int index) const;
    void openRow(int index);
    void showRowMenu(const QPoint &pos);

    DownloadQueue &m_queue;
    QLabel *m_message = nullptr;
    QTableWidget *m_items = nullptr;
    QProgressBar *m_overall = nullptr;
    QLabel *m_summary = nullptr;
    QPushButton *m_cancelAll = nullptr;
    QPushButton *m_retryFailed = nullptr;
    QPushButton *m_openFolder = nullptr;
    QMenu *m_rowMenu = nullptr;
    QAction *m_openRow = nullptr;
    int m_menuRow = -1;
};

} // namespace downloader
