// The Sources page of the settings window: every source the search server reads, with its state
// and a switch, and the ways to add feeds and address book folders. Every change is written to
// the source settings at once, and the server follows that file as soon as it changes.
#pragma once

#include "settings/sourcesettings.h"

#include <QDateTime>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QProgressBar;
class QPushButton;

namespace server {
class FeedFetcher;
struct FetchResult;
} // namespace server

class AddFeedDialog;

class SourcesPage final : public QWidget
{
    Q_OBJECT
public:
    struct Options {
        QString settingsPath; // the source settings file (sourceSettingsPath() when empty)
        QString reportPath; // the server's report (defaultSourcesReportPath() when empty)
        // Asks for a folder or a file; empty when the user cancels. Tests answer without a dialog.
        std::function<QString(QWidget *)> chooseFolder;
        std::function<QString(QWidget *)> chooseListFile;
    };

    explicit SourcesPage(Options options, QWidget *parent = nullptr);
    ~SourcesPage() override;

    // Reads the report and the settings afresh.
    void reload();
    AddFeedDialog *addFeedDialog() const { return m_addFeed; }

public slots:
    void addFeed();
    void addBookFolder();
    void refreshNow();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QString settingsPath() const;
    QString reportPath() const;
    bool change(const std::function<void(SourceSettings &)> &edit);
    void switched(QListWidgetItem *item);
    void say(const QString &text);

    Options m_options;
    QListWidget *m_list = nullptr;
    QPushButton *m_addFeedButton = nullptr;
    QPushButton *m_addFolderButton = nullptr;
    QPushButton *m_refresh = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_note = nullptr;
    QTimer m_poll;
    QString m_refreshAsked; // the refresh this page asked for and has not seen end
    QPointer<AddFeedDialog> m_addFeed;
};

// Asks for a feed address or an OPML file and tests it before it is kept.
class AddFeedDialog final : public QDialog
{
    Q_OBJECT
public:
    AddFeedDialog(std::function<QString(QWidget *)> chooseListFile, QWidget *parent = nullptr);
    ~AddFeedDialog() override;

    QLineEdit *addressField() const { return m_address; }
    QString message() const;

signals:
    // The address or OPML file passed its test.
    void feedChosen(const QString &feedAddress, const QString &listFile);

private:
    void test();
    void fetched(const server::FetchResult &result);
    void refuse(const QString &text);

    std::function<QString(QWidget *)> m_chooseListFile;
    QLineEdit *m_address = nullptr;
    QPushButton *m_choose = nullptr;
    QPushButton *m_add = nullptr;
    QPushButton *m_cancel = nullptr;
    QLabel *m_result = nullptr;
    server::FeedFetcher *m_fetcher = nullptr;
    QString m_testing; // the address being fetched
};
