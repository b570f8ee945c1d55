// The downloader's small window: a row per item (address, progress, state, Cancel), the overall
// progress, the summary line and the buttons. It shows the queue; the queue does the work. The
// rows are a model over the queue, painted as they scroll into view: a list of thousands costs no
// widget per row.
#pragma once

#include <QWidget>

class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QTableView;

namespace downloader {

class DownloadQueue;
class DownloadItemsModel;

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

protected:
    void showEvent(QShowEvent *event) override;

private:
    void addRows(int first, int last);
    void updateTotals();
    bool canOpen(int index) const;
    void openRow(int index);
    void showRowMenu(const QPoint &pos);

    DownloadQueue &m_queue;
    QLabel *m_message = nullptr;
    DownloadItemsModel *m_model = nullptr;
    QTableView *m_items = nullptr;
    QProgressBar *m_overall = nullptr;
    QLabel *m_summary = nullptr;
    QPushButton *m_cancelAll = nullptr;
    QPushButton *m_retryFailed = nullptr;
    QPushButton *m_openFolder = nullptr;
    QMenu *m_rowMenu = nullptr;
    QAction *m_openRow = nullptr;
    int m_menuRow = -1;
    bool m_shown = false;
};

} // namespace downloader
