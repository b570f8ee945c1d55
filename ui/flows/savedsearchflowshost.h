// What the open, save, delete, new and download flows need from the gadget window.
#pragma once

#include <QList>
#include <QString>

// The window side of the flows; every call is made on the user-interface thread.
class SavedSearchFlowsHost
{
public:
    // The command buttons whose looks the flows change.
    enum class Button { New, Save, Delete, Open };

    // One row of the results grid as the flows see it: its link and its check flag as a number.
    struct GridRow {
        QString link;
        qint32 check = 0;
    };

    virtual ~SavedSearchFlowsHost() = default;

    // Transfers.
    virtual bool isBusy() const = 0; // any transfer is running
    virtual bool searchTransferActive() const = 0; // socket 0 busy or connected
    virtual bool adTransferActive() const = 0; // socket 1 busy or connected
    virtual void cancelSearch() = 0;

    // Panels, with the window's companion rules. Names are the controls' names ("results",
    // "saveBox", "replaceBox", "chooseBox").
    virtual void setPanelVisible(const QString &name, bool visible) = 0;
    virtual void showChoosePanel() = 0;
    // keepResultsHidden false: the results grid comes back when there are results to show.
    virtual void closeChoosePanel(bool keepResultsHidden) = 0;
    virtual void setChooseCaption(const QString &text) = 0;
    virtual void cancelTransientPanels() = 0;

    // Messages: the system beep, and the message strip with its timer.
    virtual void beep() = 0;
    virtual void showMessage(const QString &text) = 0;

    // Puts a picture of the button artwork on a command button ("" = released look).
    virtual void setButtonLook(Button button, const QString &pictureName) = 0;

    // Search form.
    virtual QString fFocusName() const = 0;
    virtual void setFocusName(const QString &name) = 0;
    virtual int fCurrentType() const = 0;
    virtual void prepareFieldsForType(int type) = 0;

    // Results grid.
    virtual QList<GridRow> gridRows() const = 0;
    virtual void clearResults() = 0;
    virtual void setGridRedraw(bool on) = 0;
    // Shows a saved search: fills the grid from its page, restores the search type, words and
    // options the page records, and reads its check file. True when the results grid shows the
    // page's rows; false when a panel says what the page holds instead, or nothing could be read.
    virtual bool loadResultsPage(const QString &displayName) = 0;
    // The check marks changed: recompute the no-check-mark state and the download button's look.
    virtual void updateDownloadButton() = 0;

    // Plays a gadget sound by file name ("FGOpen.wav"); silent while sounds are off.
    virtual void playGadgetSound(const QString &fileName) = 0;
};
