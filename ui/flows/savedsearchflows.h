// The Open, Save, Delete and New buttons with their save, choose and replace panels, and the
// download button's hand-off to the downloader.
#pragma once

#include "platform/shell.h"
#include "saved/savedsearchstore.h"
#include "ui/flows/savedsearchflowshost.h"
#include "ui/gadgetstate.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <memory>

class QLineEdit;
class QTableWidget;
class QWidget;

class SavedSearchFlows final : public QObject
{
    Q_OBJECT
public:
    // The panels and their two input controls, made by the window. The buttons inside them are
    // found by name: screenSave/screenSaveLbl, saveCancel/saveCancelLbl, screenOK/screenOKlbl,
    // screenCancel/screenCancelLbl, Image3/Label7 (replace), Image1/Label2 (cancel).
    struct Panels {
        QWidget *chooseBox = nullptr;
        QWidget *saveBox = nullptr;
        QWidget *replaceBox = nullptr;
        QTableWidget *fileList = nullptr;
        QLineEdit *findName = nullptr;
    };

    // What Escape did: handled means a panel of ours took it, and the window must not go on to
    // cancel the search; consumed is what the key handler reports.
    struct EscapeOutcome {
        bool handled = false;
        bool consumed = false;
    };

    // New without its sound: a type change clears the results silently.
    struct NoSound {
    };
    static constexpr NoSound noSound {};

    static const QString kNothingToOpen;
    static const QString kNothingToDelete;
    static const QString kNothingToSave;
    static const QString kNothingToDownload; // only mail or non-web results are checked
    static const QString kDownloaderNotStarted; // missing or not executable
    static const QString kSearchSaved;
    static const QString kInvalidName;
    static const QString kDiskFault; // a save that a file error stopped

    static constexpr int kFileListColumnWidth = 200; // pixels
    static constexpr int kNewPressMs = 200; // a key's press of New shows this long before it acts

    SavedSearchFlows(
        GadgetState &state, SavedSearchFlowsHost &host, const Panels &panels, QObject *parent = nullptr);
    ~SavedSearchFlows() override;

    // Starts the downloader; tests record instead of starting a program.
    platform::Shell &shell() { return m_shell; }

    // The four file buttons.
    void openAction();
    void deleteAction();
    void saveAction();
    void newAction();
    void newAction(NoSound);

    // The download button: writes the list of check-marked results and starts the downloader.
    void downloadAction();

    // A file button pressed from the keyboard: it shows its pressed look (Save, Delete and Open
    // release the other two) and its action runs; New waits a moment first, so that the press is
    // seen. Refused while a transfer runs; true when taken.
    bool pressButton(SavedSearchFlowsHost::Button button);

    // Panel controls.
    void saveSearch();
    void replaceSavedSearch();
    // The choose panel's OK (also double-click and Enter): opens or deletes the chosen search,
    // then releases the Open and Delete buttons.
    void chooseOK();
    void chooseCancel();
    void saveCancel();
    void replaceCancel();

    // Fills fileList with the saved searches; false when there are none.
    bool listSavedSearches();
    void openOrDeleteChosen();

    // Enter, before the window starts a search: true when a panel took it.
    bool handleEnter();
    // Escape, before the window cancels the search.
    EscapeOutcome handleEscape();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class Control {
        None,
        ScreenSave,
        SaveCancel,
        ScreenOK,
        ScreenCancel,
        Replace,
        ReplaceCancel,
    };
    enum class Mode { Open, Delete };

    void chooseAction(Mode mode);
    void message(const QString &text);
    SavedSearchStore &store();
    QList<qint32> checkFlags() const;
    void handleSaveResult(SaveResult result);
    void forgetPendingReplace();
    void hideReplacePanel();
    void attach(QWidget *box, const char *name, Control control);
    bool isShown(const QWidget *w) const;
    void followPointer(QPoint viewportPos);
    void trigger(Control control);

    GadgetState &m_state;
    SavedSearchFlowsHost &m_host;
    QPointer<QWidget> m_chooseBox;
    QPointer<QWidget> m_saveBox;
    QPointer<QWidget> m_replaceBox;
    QPointer<QTableWidget> m_fileList;
    QPointer<QLineEdit> m_findName;
    QPointer<QWidget> m_screenOKlbl;
    QPointer<QObject> m_pressedOn; // the panel control a left press began on
    std::unique_ptr<SavedSearchStore> m_store;
    QString m_storeDir;
    platform::Shell m_shell;
    QTimer m_newPress;
};
