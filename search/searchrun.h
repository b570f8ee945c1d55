// The search run: starting and stopping a fetch, the automatic dial-up step, the end-of-run
// display step and the Start button's looks on the way (QtCore only; the window is the host).
#pragma once

#include "search/httptransfer.h"
#include "search/searchformstate.h"
#include "search/transferstate.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>

// What the search run needs from the gadget window. Every call is made on the user-interface thread.
class SearchRunHost
{
public:
    // The Start button's looks: released (the skin shows Start), pressed, Stop, Stop pressed.
    enum class StartLook { Normal, StartDown, CancelArt, CancelDown };

    virtual ~SearchRunHost() = default;

    // Window state.
    virtual QString fPathToDog() const = 0;
    virtual QString fServerBase() const = 0;
    virtual bool fResultsValid() const = 0;
    virtual void setResultsValid(bool valid) = 0;
    virtual bool fResultsOnDisplay() const = 0;
    virtual void setResultsOnDisplay(bool onDisplay) = 0;
    // The current type, options and typed words, as the request reads them.
    virtual SearchFormState searchFormState() = 0;

    // The background watcher pauses for the whole start attempt (which may include dialling).
    virtual void suspendBackgroundWatcher() = 0;
    virtual void resumeBackgroundWatcher() = 0;

    // Looks and messages.
    virtual void setStartLook(StartLook look) = 0;
    virtual void ShowTip(int tipNum, const std::optional<QString> &tipString = std::nullopt) = 0;
    // The blinking message strip; it goes away by itself.
    virtual void showMessage(const QString &text) = 0;
    virtual void beep() = 0;
    // Plays a gadget sound by file name ("FGStart.wav"); silent while sounds are off.
    virtual void playGadgetSound(const QString &fileName) = 0;
    virtual void raiseWindow() = 0;
    virtual void cancelTransientPanels() = 0;
    // A new run begins: hide "nothing matches" and the grid, clear the grid, empty findName.
    virtual void clearForNewSearch() = 0;

    // The walking figure: the end of a run plays the goodbye and stops the animation.
    virtual void endAnimation() = 0;
    // Shows a results page ("results" or a saved search's name) with the grid's redrawing off.
    virtual void loadResultsPage(const QString &name) = 0;
    // The advertisement picture arrived (or failed: a missing file hides the row). True when a
    // picture is now shown.
    virtual bool DisplayAd(const QString &filename) = 0;

    // "Internet"/"UseAutoConnect" not 0 and "Internet"/"ConnectScript", read afresh each time.
    virtual bool useAutoConnect() = 0;
    virtual QString connectScript() = 0;
    // Opens the dial-up connection `entry` and answers through done(connected); true when the
    // connection is there (or was already), false when the user gave up or dialling failed.
    // The dial-up manager replaces this; until then a direct network is taken as connected.
    virtual void dialUp(const QString &entry, std::function<void(bool connected)> done) { done(true); }

    // The saved-search panels come before the search keys. Enter: true when a panel took it.
    virtual bool savedSearchEnter() { return false; }
    // Escape: handled = a panel took it and the search must not be cancelled; consumed is what
    // the key handler then reports.
    struct EscapeOutcome {
        bool handled = false;
        bool consumed = false;
    };
    virtual EscapeOutcome savedSearchEscape() { return {}; }
};

class SearchRun final : public QObject
{
    Q_OBJECT
public:
    static constexpr int kDisplayResultsMs = 100;
    static constexpr int kFlashMs = 200; // a key press shows the pressed Start/Stop look this long

    static constexpr int kTipSearchCompleted = 17;
    static constexpr int kTipSearchCancelled = 25;
    static constexpr int kTipAdRetrieved = 37;
    // The message strip's texts for a search whose transfer failed, by what went wrong.
    static const QString kCannotConnectMessage;
    static const QString kDiskFaultMessage;
    static const QString kRequestTooLongMessage;
    static const QString kAnswerTooLargeMessage;

    SearchRun(SearchRunHost &host, TransferState &transfer, HttpTransfer &http, QObject *parent = nullptr);
    ~SearchRun() override;

    bool isBusy() const { return m_transfer.isBusy(); }
    // A start attempt is under way (waiting out the key flash or the dial-up).
    bool starting() const { return m_starting || m_flash.isActive(); }

    // Begins a start attempt. Returns false when it was refused at once (busy, fields refused);
    // otherwise the attempt goes on through the dial-up step and startFinished reports it.
    bool startSearch();
    // Stops every transfer; harmless when nothing runs.
    void cancelSearch();
    // The automatic dial-up before a search; done(true) when the search may go ahead.
    void ensureConnection(std::function<void(bool)> done);
    // The dial-up entry to open, or empty when none is to be opened.
    QString getAutoConnectEntry();

    // Click on btnStart that ended inside it.
    void startClicked();
    // Enter (Command1): the saved-search panels first, then flash-and-start when idle.
    void command1Click();
    // The search keys; each returns whether it consumed the key.
    // Escape: closes the saved-search panel that is up, or else cancels the search.
    bool handleEscape();
    // The start key: the same flash-and-start as Enter when idle; taken even while busy.
    bool handleStartKey();

    QTimer &displayResults() { return m_displayResults; }
    // The pause of a key's pressed look before the start or cancel it stands for.
    QTimer &flashTimer() { return m_flash; }

signals:
    // A start attempt has ended: true when the request was handed to the transfer.
    void startFinished(bool started);
    // The end-of-run step has run (after showing the page when there was one).
    void runEnded();

private:
    void continueStart(bool connected);
    void flashAndStart();
    void onDisplayResults();
    void onCompleted(int socketIndex, const QString &fileName);
    void onFailed(int socketIndex, const QString &reason, HttpTransfer::FailureKind kind);
    void deleteResultsPictures();
    void deleteResultsPage();

    SearchRunHost &m_host;
    TransferState &m_transfer;
    HttpTransfer &m_http;
    QTimer m_displayResults;
    QTimer m_flash;
    std::function<void()> m_afterFlash;
    bool m_starting = false;
    int m_attempt = 0; // tells a late dial-up answer from the attempt it belongs to
};
