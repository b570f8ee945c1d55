// The search run: starting and stopping a fetch, the automatic dial-up step, the end-of-run
// display step and the Start button's looks on the way (QtCore only: it tells the window what to
// show through its signals).
#pragma once

#include "search/httptransfer.h"
#include "search/runstate.h"
#include "search/searchparameters.h"
#include "search/transferstate.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>

// The dial-up line a search may have to open first. The run's one outside call that waits for
// an answer, which may come much later; every call is made on the user-interface thread.
class SearchDialUp
{
public:
    virtual ~SearchDialUp() = default;

    // "Internet"/"UseAutoConnect" not 0 and "Internet"/"ConnectScript", read afresh each time.
    virtual bool useAutoConnect() = 0;
    virtual QString connectScript() = 0;
    // Opens the dial-up connection `entry` and answers through done(connected): true when the
    // connection is there (or was already), false when the user gave up or dialling failed. The
    // answer may come before dialUp returns.
    virtual void dialUp(const QString &entry, std::function<void(bool connected)> done) = 0;
};

class SearchRun final : public QObject
{
    Q_OBJECT
public:
    // The Start button's looks: released (the skin shows Start), pressed, Stop, Stop pressed.
    enum class StartLook { Normal, StartDown, CancelArt, CancelDown };
    Q_ENUM(StartLook)

    // The current type, options and typed words, as the request reads them; asked when a start
    // attempt begins.
    using FormReader = std::function<SearchParameters()>;

    static constexpr int kDisplayResultsMs = 100;
    static constexpr int kFlashMs = 200; // a key press shows the pressed Start/Stop look this long

    static constexpr int kTipSearchCompleted = 17;
    static constexpr int kTipSearchCancelled = 25;
    static constexpr int kTipAdRetrieved = 37;
    // The message strip's texts for a search whose transfer failed, by what went wrong.
    static const QString kCannotConnectMessage;
    // The tip when the bundled server (the default mirror) refuses the connection.
    static const QString kBundledServerDownTip;
    static const QString kDiskFaultMessage;
    static const QString kRequestTooLongMessage;
    static const QString kAnswerTooLargeMessage;

    SearchRun(RunState &state, TransferState &transfer, HttpTransfer &http, FormReader readForm,
        QObject *parent = nullptr);
    ~SearchRun() override;

    // The line to dial before a search; without one a direct network is taken as connected.
    void setDialUp(SearchDialUp *dialUp) { m_dialUp = dialUp; }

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
    // Enter (Command1) that no saved-search panel took: flash-and-start when idle.
    void command1Click();
    // The search keys; each returns whether it consumed the key.
    // Escape that no saved-search panel took: cancels the search and says so.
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

    void startLookChanged(SearchRun::StartLook look);
    void tipRequested(int tipNum, const std::optional<QString> &tipString);
    // For the blinking message strip; it goes away by itself.
    void messageRequested(const QString &text);
    void beepRequested();
    // A gadget sound by file name ("FGStart.wav"); silent while sounds are off.
    void soundRequested(const QString &fileName);
    // The background watcher pauses for the whole start attempt (which may include dialling).
    void backgroundWatcherPaused(bool paused);
    void transientPanelsCancelRequested();
    // A new search goes out: the window comes to the front, and the old results, "nothing
    // matches" and the typed save name go.
    void searchStarting();
    // The walking figure says goodbye and stops.
    void animationEndRequested();
    // A complete results page is on disk: show it ("results").
    void pageArrived(const QString &name);
    // The advertisement picture arrived: show it, and say so when it is a picture.
    void adArrived(const QString &fileName);
    // The advertisement failed or was cancelled: the row shows what the file still holds (a
    // missing file hides it).
    void adWithdrawn(const QString &fileName);

private:
    void flashAndStart();
    void onDisplayResults();
    void onCompleted(int socketIndex, const QString &fileName);
    void onFailed(int socketIndex, const QString &reason, HttpTransfer::FailureKind kind);
    void deleteResultsPictures();
    void deleteResultsPage();

    void setStartLook(StartLook look) { emit startLookChanged(look); }
    void showTip(int tipNum, const std::optional<QString> &tipString = std::nullopt)
    {
        emit tipRequested(tipNum, tipString);
    }

    RunState &m_state;
    TransferState &m_transfer;
    HttpTransfer &m_http;
    FormReader m_readForm;
    SearchDialUp *m_dialUp = nullptr;
    QTimer m_displayResults;
    QTimer m_flash;
    std::function<void()> m_afterFlash;
    bool m_starting = false;
    int m_attempt = 0; // tells a late dial-up answer from the attempt it belongs to
};
