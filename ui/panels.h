// The panels shown over the lower half of the window and the rules for showing and hiding them.
#pragma once

#include "ui/gadgetstate.h"

#include <QList>
#include <QObject>
#include <QSize>
#include <QString>

#include <optional>

class GadgetButtons;
class ImageButton;
class QFrame;
class QPixmap;
class QLabel;
class QLineEdit;
class QTableWidget;
class QWidget;

class GadgetPanels final : public QObject
{
    Q_OBJECT
public:
    GadgetPanels(QWidget *window, const QPixmap &skin, GadgetState &state, GadgetButtons &buttons,
                 BusyProbe isBusy, QObject *parent = nullptr);

    bool isBusy() const { return m_isBusy && m_isBusy(); }
    void setBusyProbe(BusyProbe probe) { m_isBusy = std::move(probe); }

    // Shows or hides a control and the controls that must follow it.
    void setPanelVisible(QWidget *control, bool visible);

    void hideMessageStrip();
    void showChoosePanel();
    // Without an argument the results come back when there are any; with one they stay hidden.
    void closeChoosePanel(std::optional<bool> keepResultsHidden = std::nullopt);
    void setChooseCaption(const QString &text);
    // Back to the search form: message strip, "nothing matches", choose and save panels go.
    void cancelTransientPanels();

    // A page's outcome. The results come up with their header and footer, or go.
    void showResults(bool visible);
    // The bad-results panel with the page's text, over a hidden grid. A search that found nothing
    // adds the hints: fewer words, and any of the words for a type searched by words that did not
    // already ask for any.
    void showBadResults(const QString &text, bool nothingMatched);
    // The search engine's name in the results header.
    void setEngineLabel(const QString &text);

    // The results grid lives in the results folder; it takes the place of the stand-in.
    void setResultsWidget(QWidget *grid);

    QWidget *results() const { return m_results; }
    QFrame *resultsHeader() const { return m_resultsHeader; }
    // The engine logo in the results header: a click opens the search engine's page.
    ImageButton *enginLink() const { return m_enginLink; }
    static constexpr QSize kEngineLogoSize { 80, 18 }; // pixels
    QFrame *resultsFooter() const { return m_resultsFooter; }
    QLabel *tickerMember() const { return m_tickerMember; }
    QFrame *badResults() const { return m_badResults; }
    // The bad-results panel's texts: the page's message and the two hints.
    QLabel *errorString() const { return m_errorString; }
    QLabel *fewerHint() const { return m_fewerHint; }
    QLabel *opHint() const { return m_opHint; }
    static const QString kFewerHintText;
    static const QString kOpHintText;
    QFrame *chooseBox() const { return m_chooseBox; }
    QFrame *saveBox() const { return m_saveBox; }
    QFrame *replaceBox() const { return m_replaceBox; }
    QLabel *chooseDialogCaption() const { return m_chooseDialogCaption; }
    QTableWidget *fileList() const { return m_fileList; }
    QLineEdit *findName() const { return m_findName; }
    QLabel *windowBottom() const { return m_windowBottom; }
    QLabel *stripeHider() const { return m_stripeHider; }

    // A button of the choose, save and replace panels: a click on either part is a click on it.
    struct PanelButton {
        ImageButton *image = nullptr;
        QLabel *caption = nullptr;
    };
    PanelButton screenOK() const { return m_screenOK; } // opens or deletes the chosen search
    // Every control this part made that the window's layout places (the results stand-in first
    // in line for its grid).
    const QList<QWidget *> &layoutControls() const { return m_layoutControls; }
    PanelButton screenCancel() const { return m_screenCancel; }
    PanelButton screenSave() const { return m_screenSave; }
    PanelButton saveCancel() const { return m_saveCancel; }
    PanelButton replaceOK() const { return m_replaceOK; } // "Image3" with "Label7"
    PanelButton replaceCancel() const { return m_replaceCancel; } // "Image1" with "Label2"

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_window;
    GadgetState &m_state;
    GadgetButtons &m_buttons;
    BusyProbe m_isBusy;

    QWidget *m_results = nullptr;
    QFrame *m_resultsHeader = nullptr;
    ImageButton *m_enginLink = nullptr;
    QLabel *m_headerLabel = nullptr;
    QFrame *m_resultsFooter = nullptr;
    QLabel *m_tickerMember = nullptr;
    QFrame *m_badResults = nullptr;
    QLabel *m_errorString = nullptr;
    QLabel *m_fewerHint = nullptr;
    QLabel *m_opHint = nullptr;
    QFrame *m_chooseBox = nullptr;
    QLabel *m_chooseDialogCaption = nullptr;
    QTableWidget *m_fileList = nullptr;
    QFrame *m_saveBox = nullptr;
    QLineEdit *m_findName = nullptr;
    QFrame *m_replaceBox = nullptr;
    QLabel *m_windowBottom = nullptr;
    QLabel *m_stripeHider = nullptr;
    PanelButton m_screenOK;
    PanelButton m_screenCancel;
    PanelButton m_screenSave;
    PanelButton m_saveCancel;
    PanelButton m_replaceOK;
    PanelButton m_replaceCancel;
    QList<QWidget *> m_layoutControls;
};
