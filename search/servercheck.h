// One trial search against a server, for the settings window's Test: sends the request as a
// search would (directly or through a proxy) and says whether a results page came back.
#pragma once

#include "search/httptransfer.h"
#include "search/transferstate.h"

#include <QObject>
#include <QString>
#include <QTemporaryDir>

class ServerCheck final : public QObject
{
    Q_OBJECT
public:
    enum class Outcome {
        ResultsPage, // a page of results, or one saying nothing matches
        ServerMessage, // a results page carrying the server's error message
        NotAResultsPage, // an answer, but not in the results format
        NoAnswer, // no connection, no data, or an answer cut short
        ProxyNoAnswer, // no connection to the proxy
    };
    Q_ENUM(Outcome)

    explicit ServerCheck(QObject *parent = nullptr);
    ~ServerCheck() override;

    // Searches serverBase for a word, through proxy when it is on. A check still running is
    // dropped. Ends with finished(), never before the call has returned.
    void start(const QString &serverBase, const ProxyConfig &proxy);
    void cancel();
    bool running() const { return m_running; }

    // The word the trial search looks for.
    static QString trialWord() { return QStringLiteral("trawlix"); }
    // A sentence for the window: the outcome, with the server's message or the failure reason.
    static QString describe(Outcome outcome, const QString &detail);

    // How long the server may keep quiet before the check gives up.
    void setTimeout(int ms);

signals:
    // detail: the server's message (ServerMessage) or the reason (NoAnswer, ProxyNoAnswer); plain text.
    void finished(ServerCheck::Outcome outcome, const QString &detail);

private:
    void onCompleted(int socketIndex, const QString &fileName);
    void onFailed(int socketIndex, const QString &reason, HttpTransfer::FailureKind kind);

    TransferState m_state;
    ProxyConfig m_proxy;
    HttpTransfer *m_http = nullptr;
    QTemporaryDir m_dir;
    bool m_running = false;
};
