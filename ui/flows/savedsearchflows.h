// The Open, Save, Delete and New buttons with their save, choose and replace panels, and the
// download button's hand-off to the downloader.
#pragma once

#include "platform/shell.h"
#include "saved/savedsearchstore.h"
#include "ui/gadgetstate.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QTableWidget;
class QWidget;

class SavedSearchFlows final : public QObject
{
    Q_OBJECT
public:
    // The command buttons whose looks the flows change.
    enum class Button { New, Save, Delete, Open };
    Q_ENUM(Button)

    // One row of the results grid as the flows see it: its link and its check flag as a number.
    struct GridRow {
        QString link;
        qint32 check = 0;
    };
    // Reads the grid's rows when a search is saved or downloaded; the grid keeps the only copy.
    using GridRowsReader = std::function<QList<GridRow>()>;

    // A button of a panel: a click on its image or on its caption is a click on the button.
    struct PanelButton {
        QWidget *image = nullptr;
        QLabel *caption = nullptr;
    };

    // The panels with their input controls and buttons, made by the window; results is the grid
    // the choose panel covers.
    struct Panels {
        QWidget *results = nullptr;
        QWidget *chooseBox = nullptr;
        QWidget *saveBox = nullptr;
        QWidget *replaceBox = nullptr;
        QTableWidget *fileList = nullptr;
        QLineEdit *findName = nullptr;
        PanelButton screenOK; // open or delete the chosen search
        PanelButton screenCancel;
        PanelButton screenSave;
        PanelButton saveCancel;
        PanelButton replaceOK;
        PanelButton replaceCancel;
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

    // Whether a transfer runs: 0 the search, 1 the advertisement. The flows refuse to act while
    // the search runs.
    using TransferBusy = std::function<bool(int transfer)>;
    SavedSearchFlows(GadgetState &state, TransferBusy transferBusy, GridRowsReader gridRows,
        const Panels &panels, QObject *parent = nullptr);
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
    bool pressButton(Button button);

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

signals:
    // An advertisement still being fetched stops before a save.
    void cancelSearchRequested();
    // Shows or hides a panel with the controls that follow it.
    void panelVisibilityRequested(QWidget *panel, bool visible);
    void choosePanelShowRequested();
    // keepResultsHidden false: the results grid comes back when there are results to show.
    void choosePanelCloseRequested(bool keepResultsHidden);
    void chooseCaptionChanged(const QString &text);
    void transientPanelsCancelRequested();
    void beepRequested();
    // For the message strip, with its timer.
    void messageRequested(const QString &text);
    // A picture of the button artwork on a command button ("" = released look).
    void buttonLookChanged(SavedSearchFlows::Button button, const QString &pictureName);
    // The form of this type starts afresh, its fields empty.
    void fieldsResetRequested(int type);
    void resultsClearRequested();
    // Bulk changes of the grid switch its redrawing off around them.
    void gridRedrawRequested(bool on);
    // Shows a saved search: fills the grid from its page, restores the search type, words and
    // options the page records, and reads its check file. The grid is up afterwards only when the
    // page had rows to show; a panel says what the page holds instead.
    void savedPageRequested(const QString &displayName);
    // New has cleared the results: the download button's look follows the marks left.
    void resultsReset();
    // A gadget sound by file name ("FGOpen.wav"); silent while sounds are off.
    void soundRequested(const QString &fileName);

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
    void attach(const PanelButton &button, Control control);
    bool isBusy() const { return m_transferBusy(0) || m_transferBusy(1); }
    void setButtonLook(Button button, const QString &pictureName)
    {
        emit buttonLookChanged(button, pictureName);
    }
    bool isShown(const QWidget *w) const;
    void followPointer(QPoint viewportPos);
    void trigger(Control control);

    GadgetState &m_state;
    TransferBusy m_transferBusy;
    GridRowsReader m_gridRows;
    QPointer<QWidget> m_results;
    QPointer<QWidget> m_chooseBox;
    QPointer<QWidget> m_saveBox;
    QPointer<QWidget> m_replaceBox;
    QPointer<QTableWidget> m_fileList;
    QPointer<QLineEdit> m_findName;
    QPointer<QLabel> m_screenOKlbl;
    QPointer<QObject> m_pressedOn; // the panel control a left press began on
    std::unique_ptr<SavedSearchStore> m_store;
    QString m_storeDir;
    platform::Shell m_shell;
    QTimer m_newPress;
};
