// A window stand-in for the flows: the real panels, buttons and message strip placed as designed,
// a grid that is a list of rows, a form that records what a saved page restores, recorded sounds.
#pragma once

#include "platform/sound.h"
#include "results/resultspage.h"
#include "saved/checkfile.h"
#include "saved/savedsearchstore.h"
#include "ui/artwork.h"
#include "ui/buttons.h"
#include "ui/flows/savedsearchflows.h"
#include "ui/flows/savedsearchflowshost.h"
#include "ui/layout.h"
#include "ui/messagestrip.h"
#include "ui/panels.h"
#include "ui/tipline.h"

#include <QLineEdit>
#include <QStringList>
#include <QWidget>
#include <memory>

// Records each state-changing call in calls and each beep and message text in messages, then
// forwards panel, button, message and sound requests to the real objects it was given. Transfer
// flags, focus, type and grid are plain public fields that a test sets directly.
class FakeFlowsHost final : public SavedSearchFlowsHost
{
public:
    // Holds references only, so every object passed in must outlive the host; FlowsWindow destroys
    // host before them.
    FakeFlowsHost(GadgetState &state, GadgetPanels &panels, GadgetButtons &buttons, MessageStrip &ticker,
        platform::GadgetSounds &sounds)
        : m_state(state)
        , m_panels(panels)
        , m_buttons(buttons)
        , m_ticker(ticker)
        , m_sounds(sounds)
    { }

    bool searchBusy = false;
    bool adBusy = false;
    QString focusName;
    int currentType = 6;
    QList<GridRow> rows;
    // Set by setGridRedraw and copied into the loadResultsPage record, so a test can see whether
    // redraw was off during a load.
    bool redraw = true;

    // What a saved page restored into the form.
    QString restoredType;
    QString restoredWords;
    QString restoredOperand;

    QStringList calls; // every call that changes something, in order
    QStringList messages; // "<beep>" and the strip's texts, in order

    // Either transfer counts as busy, while the next two methods report each transfer separately.
    bool isBusy() const override { return searchBusy || adBusy; }
    bool searchTransferActive() const override { return searchBusy; }
    bool adTransferActive() const override { return adBusy; }
    // Only adBusy is cleared; searchBusy keeps whatever the test set.
    void cancelSearch() override
    {
        calls << QStringLiteral("cancelSearch");
        // An advertisement fetch that is cancelled keeps the results.
        adBusy = false;
        m_state.fResultsValid = true;
        m_state.fResultsOnDisplay = true;
    }

    void setPanelVisible(const QString &name, bool visible) override
    {
        calls << QStringLiteral("setPanelVisible %1 %2").arg(name).arg(visible);
        m_panels.setPanelVisible(name, visible);
    }
    void showChoosePanel() override
    {
        calls << QStringLiteral("showChoosePanel");
        m_panels.showChoosePanel();
    }
    // Passes true only when asked; otherwise the no-argument form of
    // GadgetPanels::closeChoosePanel runs.
    void closeChoosePanel(bool keepResultsHidden) override
    {
        calls << QStringLiteral("closeChoosePanel %1").arg(keepResultsHidden);
        if (keepResultsHidden)
            m_panels.closeChoosePanel(true);
        else
            m_panels.closeChoosePanel();
    }
    // Forwarded without a record, so captions never appear in calls.
    void setChooseCaption(const QString &text) override { m_panels.setChooseCaption(text); }
    void cancelTransientPanels() override
    {
        calls << QStringLiteral("cancelTransientPanels");
        m_panels.cancelTransientPanels();
    }

    // The beep goes only into messages, as the marker "<beep>", so tests can compare it in order
    // with the strip's texts.
    void beep() override { messages << QStringLiteral("<beep>"); }
    void showMessage(const QString &text) override
    {
        messages << text;
        m_ticker.showMessage(text);
    }

    void setButtonLook(Button button, const QString &pictureName) override
    {
        // Indexed by int(button), so the Button values must count 0 to 3 in the order New, Save,
        // Delete, Open.
        static const GadgetButtons::Id ids[]
            = { GadgetButtons::New, GadgetButtons::Save, GadgetButtons::Delete, GadgetButtons::Open };
        m_buttons.setLook(ids[int(button)], pictureName);
    }

    QString fFocusName() const override { return focusName; }
    void setFocusName(const QString &name) override { focusName = name; }
    int fCurrentType() const override { return currentType; }
    void prepareFieldsForType(int type) override
    {
        calls << QStringLiteral("prepareFieldsForType %1").arg(type);
    }

    // Returns a copy, so changes the caller makes to the list do not reach the grid.
    QList<GridRow> gridRows() const override { return rows; }
    void clearResults() override
    {
        calls << QStringLiteral("clearResults");
        rows.clear();
    }
    void setGridRedraw(bool on) override { redraw = on; }
    bool loadResultsPage(const QString &displayName) override
    {
        // The record shows redraw as 0 or 1, e.g. "loadResultsPage gamma redraw 0" when redraw was
        // switched off before the load.
        calls << QStringLiteral("loadResultsPage %1 redraw %2").arg(displayName).arg(redraw);
        const SavedSearchStore store(m_state.fPathToDog);
        const ResultsPage page = readResultsPage(store.pagePath(displayName), PageKind::SavedSearch, false);
        for (const HeaderTag &tag : page.header) {
            // Header values are read as Latin-1. A tag seen twice keeps its last value, and other
            // tags are ignored.
            const QString value = QString::fromLatin1(tag.value);
            if (tag.tag == HeaderTagName::SearchType)
                restoredType = value;
            else if (tag.tag == HeaderTagName::SearchText)
                restoredWords = value;
            else if (tag.tag == HeaderTagName::SearchOperand)
                restoredOperand = value;
        }
        // Rows are appended to whatever the grid already holds, each unchecked until the check
        // file is applied.
        for (qsizetype i = 0; i < page.rowCount(); ++i)
            rows.append({ QString::fromLatin1(page.row(i).link), 0 });
        // The check file is read against the grid's whole row count. When it yields nothing, every
        // row stays unchecked; otherwise its values go onto the rows from index 0.
        if (const auto checks = readCheckFile(store.checkFilePath(displayName), rows.size())) {
            for (qsizetype i = 0; i < checks->size(); ++i)
                rows[i].check = checks->at(i);
        }
        // As the window does: the grid comes up only for a page with rows.
        const bool shown = page.status == PageStatus::Results && !rows.isEmpty();
        if (shown)
            m_panels.setPanelVisible(QStringLiteral("results"), true);
        // True only when the results panel was shown.
        return shown;
    }
    void updateDownloadButton() override { calls << QStringLiteral("updateDownloadButton"); }

    void playGadgetSound(const QString &fileName) override { m_sounds.playGadgetSound(fileName); }

private:
    GadgetState &m_state;
    GadgetPanels &m_panels;
    GadgetButtons &m_buttons;
    MessageStrip &m_ticker;
    platform::GadgetSounds &m_sounds;
};

// The parts of the gadget window the flows work with, laid out at their design places.
struct FlowsWindow {
    explicit FlowsWindow(const QString &installDir)
    {
        state.fPathToDog = installDir;
        // The probe asks host, which is built last; until then host is null and the probe answers
        // not busy.
        const BusyProbe busy = [this] { return host && host->isBusy(); };
        tips = std::make_unique<TipLine>(&window, busy);
        // Built in dependency order: buttons use tips, panels use buttons, and ticker uses panels.
        buttons = std::make_unique<GadgetButtons>(&window, state, art, *tips, busy);
        panels = std::make_unique<GadgetPanels>(&window, QPixmap(), state, *buttons, busy);
        ticker = std::make_unique<MessageStrip>(*panels);
        layout = std::make_unique<GadgetLayout>(&window, state);
        layout->bindAll();
        layout->placeAll();
        // Owned by window as its Qt parent, so the raw pointer needs no deleting of its own.
        elsewhere = new QLineEdit(&window);
        elsewhere->setObjectName(QStringLiteral("word"));
        elsewhere->setGeometry(60, 100, 200, 20);
        window.resize(artwork::kSkinSize);

        player = std::make_unique<platform::RecordingSoundPlayer>();
        // The setting is read through a lambda over gadgetSounds rather than copied, so a change a
        // test makes after construction is what the lambda returns.
        sounds = std::make_unique<platform::GadgetSounds>(
            player.get(), [installDir] { return installDir; }, [this] { return gadgetSounds; });
        // Created after everything it refers to and declared after them, so it is destroyed before
        // them.
        host = std::make_unique<FakeFlowsHost>(state, *panels, *buttons, *ticker, *sounds);
        flows = std::make_unique<SavedSearchFlows>(state, *host,
            SavedSearchFlows::Panels { panels->chooseBox(), panels->saveBox(), panels->replaceBox(),
                panels->fileList(), panels->findName() });
    }

    // findChild searches all descendants by object name and returns the first match, or null.
    QWidget *child(const QString &name) const { return window.findChild<QWidget *>(name); }
    QString look(GadgetButtons::Id id) const { return buttons->look(id); }

    QWidget window;
    GadgetState state;
    ButtonArt art;
    qint32 gadgetSounds = 1;
    std::unique_ptr<TipLine> tips;
    std::unique_ptr<GadgetButtons> buttons;
    std::unique_ptr<GadgetPanels> panels;
    std::unique_ptr<MessageStrip> ticker;
    std::unique_ptr<GadgetLayout> layout;
    QLineEdit *elsewhere = nullptr; // a form field to move the focus to
    std::unique_ptr<platform::RecordingSoundPlayer> player;
    std::unique_ptr<platform::GadgetSounds> sounds;
    std::unique_ptr<FakeFlowsHost> host;
    std::unique_ptr<SavedSearchFlows> flows;
};
