// A window stand-in for the results grid: plain state to set, and a record of every call.
#pragma once

#include "results/grid/resultsgridhost.h"

#include <QList>
#include <QPair>
#include <QStringList>

// Every getter returns one public field unchanged, and each setter writes one field back. A test
// can set a field before a call and afterwards read what the code under test changed; ShowTip and
// showMessage only append to tips and messages.
class FakeGridHost final : public ResultsGridHost
{
public:
    int currentType = 6; // web
    bool chooseOpen = false;
    QString focusName = QStringLiteral("results");
    bool resultsValid = true;
    bool resultsOnDisplay = false;
    bool busy = false;
    int pageRows = 5;
    QString pathToDog;
    int tpp = 15;
    int scrollBarWidth = 16;
    // At 15 twips per pixel, 6445 twips comes to about 430 pixels.
    int resultsColWidth = 6445;

    QList<QPair<int, QString>> tips; // tip number, text ("" when the table text applies)
    QStringList messages;

    int fCurrentType() const override { return currentType; }
    bool fChooseOpen() const override { return chooseOpen; }
    QString fFocusName() const override { return focusName; }
    bool fResultsValid() const override { return resultsValid; }
    bool fResultsOnDisplay() const override { return resultsOnDisplay; }
    bool isBusy() const override { return busy; }
    int fPageRows() const override { return pageRows; }
    QString fPathToDog() const override { return pathToDog; }
    int twipsPerPixel() const override { return tpp; }
    int fScrollBarWidth() const override { return scrollBarWidth; }
    int fResultsColWidth() const override { return resultsColWidth; }

    void setFocusName(const QString &name) override { focusName = name; }
    void setResultsValid(bool valid) override { resultsValid = valid; }

    // An absent tip string is recorded as an empty QString, so a tip sent without text and one
    // sent with empty text look the same in tips.
    void ShowTip(int tipNum, const std::optional<QString> &tipString) override
    {
        tips.append({ tipNum, tipString.value_or(QString()) });
    }
    void showMessage(const QString &text) override { messages << text; }
};
