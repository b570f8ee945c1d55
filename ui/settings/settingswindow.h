// The settings window: search server, proxy, sounds, dial-up and the download folder on one page,
// read from the settings store when it opens and written back only by Save.
#pragma once

#include "platform/shell.h"
#include "search/servercheck.h"
#include "settings/moxabelregistry.h"

#include <QByteArray>
#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class DialupService;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QNetworkAccessManager;
class QNetworkReply;
class QPushButton;
class SourcesPage;

class SettingsWindow final : public QDialog
{
    Q_OBJECT
public:
    struct Sources {
        std::function<MoxabelRegistry &()> store; // the gadget's own settings store
        std::function<QString()> installFolder; // fPathToDog, once the gadget knows it
        DialupService *dialup = nullptr; // lists the connections; none: the list stays empty
        QString defaultDownloadFolder; // where the downloader puts its copies while none is chosen
        QString sourceSettingsFile; // the search server's source settings; empty: the user's own
        QString sourcesReportFile;  // what the server reports of its sources; empty: the user's own
    };

    explicit SettingsWindow(Sources sources, QWidget *parent = nullptr);
    ~SettingsWindow() override;

    // The caption of the last entry of the server list.
    static QString otherServerText() { return QStringLiteral("Other server\u2026"); }

    platform::Shell &shell() { return m_shell; }

public slots:
    // Reads the settings afresh into the fields and shows the window in front; a window already
    // open only comes to the front.
    void openWindow();
    // Checks the fields and writes what changed; the window stays open with a message when a
    // value is refused or cannot be written.
    void save();

signals:
    // Values were written: the gadget takes them for its next search.
    void saved();

private:
    struct Values {
        QByteArray mirrorCity;
        bool proxyEnable = false;
        QByteArray proxyServer;
        bool gadgetSounds = false;
        bool useAutoConnect = false;
        QByteArray connectScript;
        bool autoDisconnectFetch = false;
        QString downloadFolder;
        QString webSearchEngine;
    };
    // What Save writes, once every value has passed its checks.
    struct Change {
        QList<MoxabelRegistry::PendingValue> values;
        QByteArray city;
        QByteArray newMirrorUrl; // not empty: the new server's line for the mirror list
        std::optional<QString> webSearchEngine; // set: written to the source settings
    };
    // The last Test of a button and the values it tested; a change of them drops it.
    struct Trial {
        QString values; // empty: no Test for the values on the page
        std::optional<ServerCheck::Outcome> outcome; // none while running, or when nothing was sent
        bool viaProxy = false;
    };

    Values readValues();
    void fillCities(const QByteArray &current);
    void showEntries(const QStringList &entries, const QString &errorText);
    void selectEntry(const QString &entry);
    void otherServerToggled();
    bool otherServerChosen() const;
    // The base URL the server list names now; empty with the problem in *problem when the typed
    // address is refused.
    QString chosenServerBase(QString *problem) const;
    void testServer(bool throughProxy);
    // Asks the typed web search engine for one search in its JSON form.
    void testEngine();
    QString sourceSettingsFile() const;
    // The values a Test of the server (or of the proxy) depends on, as one text.
    QString trialValues(bool throughProxy) const;
    // A Test result goes with the values it tested.
    void valuesChanged();
    void chooseFolder();
    // The questions about a server or proxy that did not pass its test, each asked before Save
    // writes; No to any writes nothing.
    QStringList untestedQuestions(const QByteArray &city) const;
    void askThenWrite(QStringList questions, const Change &change);
    void write(const Change &change);
    void refuse(const QString &message);
    void say(QLabel *label, const QString &text);

    Sources m_sources;
    platform::Shell m_shell;
    Values m_loaded;
    ServerCheck *m_mirrorCheck = nullptr;
    ServerCheck *m_proxyCheck = nullptr;
    Trial m_mirrorTrial;
    Trial m_proxyTrial;
    QString m_engineTried; // the address the last engine Test was for
    std::optional<bool> m_engineAnswered; // none: no Test finished for it
    QNetworkAccessManager *m_engineNam = nullptr;
    QNetworkReply *m_engineReply = nullptr;

    QComboBox *m_city = nullptr;
    QLineEdit *m_otherCity = nullptr;
    QLineEdit *m_otherUrl = nullptr;
    QWidget *m_otherRow = nullptr;
    QPushButton *m_testMirror = nullptr;
    QLabel *m_mirrorResult = nullptr;
    QCheckBox *m_proxyEnable = nullptr;
    QLineEdit *m_proxyServer = nullptr;
    QPushButton *m_testProxy = nullptr;
    QLabel *m_proxyResult = nullptr;
    QCheckBox *m_sounds = nullptr;
    QCheckBox *m_autoConnect = nullptr;
    QComboBox *m_connection = nullptr;
    QLabel *m_connectionNote = nullptr;
    QCheckBox *m_hangUp = nullptr;
    QLineEdit *m_engine = nullptr;
    QPushButton *m_testEngine = nullptr;
    QLabel *m_engineResult = nullptr;
    QLineEdit *m_downloads = nullptr;
    QPushButton *m_chooseFolder = nullptr;
    QPushButton *m_openFolder = nullptr;
    QLabel *m_error = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_cancel = nullptr;
    SourcesPage *m_sourcesPage = nullptr;
};
