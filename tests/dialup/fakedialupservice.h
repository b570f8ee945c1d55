// A dial-up service without D-Bus for window tests: it records what is asked of it and the test
// decides every answer. Questions are answered from the event loop, as the real service does.
#pragma once

#include "dialup/dialupservice.h"

#include <QStringList>

class FakeDialupService final : public DialupService
{
public:
    using DialupService::DialupService;

    bool connected = false; // what IsConnected answers
    QString checkError; // when set, IsConnected answers that the manager could not be asked
    bool holdChecks = false; // IsConnected waits for answerCheck()
    int heldChecks = 0;
    // What GetDialStatus answers: a dial under way until the test says otherwise.
    dialup::DialStatus status { dialup::kStateOpenPort, dialup::dialStatusText(dialup::kStateOpenPort), {} };
    QStringList dialedEntries; // DialEntry calls, trimmed
    QStringList hangUpHandles; // HangUpConnection calls

    void IsConnected() override
    {
        if (holdChecks) {
            ++heldChecks;
            return;
        }
        QMetaObject::invokeMethod(
            this, [this] { emit connectionChecked(connected, checkError); }, Qt::QueuedConnection);
    }
    void DialEntry(const QString &entry) override { dialedEntries << entry.trimmed(); }
    void GetDialStatus(const QString &handle) override
    {
        QMetaObject::invokeMethod(
            this, [this, handle] { emit dialStatus(handle, status); }, Qt::QueuedConnection);
    }
    void HangUpConnection(const QString &handle) override { hangUpHandles << handle; }

    // The answers, given when the test wants them.
    void answerCheck()
    {
        if (heldChecks > 0) {
            --heldChecks;
            emit connectionChecked(connected, checkError);
        }
    }
    void answerDial(const QString &handle)
    {
        emit dialed(dialedEntries.value(dialedEntries.size() - 1), handle);
    }
    void refuseDial(const QString &text)
    {
        emit dialFailed(dialedEntries.value(dialedEntries.size() - 1), text);
    }
    void setState(const QString &handle, int state, const QString &authError = {})
    {
        status = { state, dialup::dialStatusText(state), authError };
        emit statusChanged(handle);
    }
    void finishHangUp(const QString &handle) { emit hungUp(handle); }
    void refuseHangUp(const QString &handle, const QString &text) { emit hangUpFailed(handle, text); }
};
