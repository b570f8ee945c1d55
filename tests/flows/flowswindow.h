// The parts of the gadget window the flows work with, at their design places: the real panels,
// buttons and message strip follow the flows' signals as the program wires them, a grid that is
// a list of rows, a display that records what a saved page restores, recorded sounds.
#pragma once

#include "platform/sound.h"
#include "results/resultspage.h"
#include "saved/checkfile.h"
#include "saved/savedsearchstore.h"
#include "search/transferstate.h"
#include "ui/artwork.h"
#include "ui/buttons.h"
#include "ui/flows/savedsearchflows.h"
#include "ui/imagebutton.h"
#include "ui/layout.h"
#include "ui/messagestrip.h"
#include "ui/panels.h"
#include "ui/tipline.h"

#include <QLabel>
#include <QLineEdit>
#include <QStringList>
#include <QWidget>
#include <memory>

// Builds the real panels, buttons, tip line and message strip on a plain window, and drives
// SavedSearchFlows through callbacks into its own fields. follow() answers each of the flows'
// signals by recording it and passing it on to the real widgets.
struct FlowsWindow {
    using GridRow = SavedSearchFlows::GridRow;

    explicit FlowsWindow(const QString &installDir)
    {
        state.fPathToDog = installDir;
        state.fCurrentType = 6;
        // The probe reads transfer at each call, so raising a gSockBusy flag later in a test takes
        // effect at once.
        const BusyProbe busy = [this] { return transfer.isBusy(); };
        tips = std::make_unique<TipLine>(&window, busy);
        buttons = std::make_unique<GadgetButtons>(&window, state, art, *tips, busy);
        panels = std::make_unique<GadgetPanels>(&window, QPixmap(), state, *buttons, busy);
        ticker = std::make_unique<MessageStrip>(*panels);
        layout = std::make_unique<GadgetLayout>(&window, state);
        // The layout receives the panels' and buttons' controls plus the tip text as one list
        // before placeAll positions them.
        layout->bindControls(
            panels->layoutControls() + buttons->layoutControls() + QList<QWidget *> { tips->tipText() });
        layout->placeAll();
        // Owned by window as its Qt parent; it gives tests a widget named "word", outside the
        // panels, to move the focus to.
        elsewhere = new QLineEdit(&window);
        elsewhere->setObjectName(QStringLiteral("word"));
        elsewhere->setGeometry(60, 100, 200, 20);
        window.resize(artwork::kSkinSize);

        player = std::make_unique<platform::RecordingSoundPlayer>();
        // The setting is read through a lambda over gadgetSounds rather than copied, so a test's
        // later change is what the lambda returns.
        sounds = std::make_unique<platform::GadgetSounds>(
            player.get(), [installDir] { return installDir; }, [this] { return gadgetSounds; });
        const auto button = [](GadgetPanels::PanelButton b) {
            return SavedSearchFlows::PanelButton { b.image, b.caption };
        };
        // The busy callback asks about one transfer by index. The grid callback returns rows as
        // they stand at each call, so rows a test sets after construction are what the flows read.
        flows = std::make_unique<SavedSearchFlows>(
            state, [this](int i) { return transfer.isBusy(i); }, [this] { return rows; },
            SavedSearchFlows::Panels { panels->results(), panels->chooseBox(), panels->saveBox(),
                panels->replaceBox(), panels->fileList(), panels->findName(), button(panels->screenOK()),
                button(panels->screenCancel()), button(panels->screenSave()), button(panels->saveCancel()),
                button(panels->replaceOK()), button(panels->replaceCancel()) });
        // Connections are made only after flows exists, since each one uses flows as sender and
        // context.
        follow();
    }

    QWidget *child(const QString &name) const { return window.findChild<QWidget *>(name); }
    QString look(GadgetButtons::Id id) const { return buttons->look(id); }

    QWidget window;
    GadgetState state;
    TransferState transfer; // gSockBusy[0]: a search runs; gSockBusy[1]: an advertisement comes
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
    std::unique_ptr<SavedSearchFlows> flows;

    QList<GridRow> rows; // the grid
    bool redraw = true;

    // What a saved page restored into the form.
    QString restoredType;
    QString restoredWords;
    QString restoredOperand;

    QStringList calls; // every request that changes something, in order
    QStringList messages; // "<beep>" and the strip's texts, in order

private:
    // The window's side of the flows' signals, recorded on the way.
    void follow()
    {
        // Each handler has f as its context object, so it is disconnected once flows is destroyed.
        SavedSearchFlows *f = flows.get();
        QObject::connect(f, &SavedSearchFlows::cancelSearchRequested, f, [this] {
            calls << QStringLiteral("cancelSearch");
            // An advertisement fetch that is cancelled keeps the results.
            transfer.gSockBusy[1] = false;
            state.fResultsValid = true;
            state.fResultsOnDisplay = true;
        });
        QObject::connect(
            f, &SavedSearchFlows::panelVisibilityRequested, f, [this](QWidget *panel, bool visible) {
                // The record names the panel by its object name and the flag as 0 or 1, e.g.
                // "setPanelVisible results 0".
                calls << QStringLiteral("setPanelVisible %1 %2").arg(panel->objectName()).arg(visible);
                panels->setPanelVisible(panel, visible);
            });
        QObject::connect(f, &SavedSearchFlows::choosePanelShowRequested, f, [this] {
            calls << QStringLiteral("showChoosePanel");
            panels->showChoosePanel();
        });
        QObject::connect(f, &SavedSearchFlows::choosePanelCloseRequested, f, [this](bool keepResultsHidden) {
            calls << QStringLiteral("closeChoosePanel %1").arg(keepResultsHidden);
            if (keepResultsHidden)
                panels->closeChoosePanel(true);
            else
                panels->closeChoosePanel();
        });
        QObject::connect(
            f, &SavedSearchFlows::chooseCaptionChanged, panels.get(), &GadgetPanels::setChooseCaption);
        QObject::connect(f, &SavedSearchFlows::transientPanelsCancelRequested, f, [this] {
            calls << QStringLiteral("cancelTransientPanels");
            panels->cancelTransientPanels();
        });
        QObject::connect(
            f, &SavedSearchFlows::beepRequested, f, [this] { messages << QStringLiteral("<beep>"); });
        QObject::connect(f, &SavedSearchFlows::messageRequested, f, [this](const QString &text) {
            messages << text;
            ticker->showMessage(text);
        });
        QObject::connect(f, &SavedSearchFlows::buttonLookChanged, f,
            [this](SavedSearchFlows::Button button, const QString &pictureName) {
                // Indexed by int(button), so the Button values must count 0 to 3 in the order New,
                // Save, Delete, Open.
                static const GadgetButtons::Id ids[]
                    = { GadgetButtons::New, GadgetButtons::Save, GadgetButtons::Delete, GadgetButtons::Open };
                buttons->setLook(ids[int(button)], pictureName);
            });
        QObject::connect(f, &SavedSearchFlows::fieldsResetRequested, f,
            [this](int type) { calls << QStringLiteral("prepareFieldsForType %1").arg(type); });
        QObject::connect(f, &SavedSearchFlows::resultsClearRequested, f, [this] {
            calls << QStringLiteral("clearResults");
            rows.clear();
        });
        // Kept so showPage can record whether the flows switched redraw off before a page load.
        QObject::connect(f, &SavedSearchFlows::gridRedrawRequested, f, [this](bool on) { redraw = on; });
        QObject::connect(
            f, &SavedSearchFlows::savedPageRequested, f, [this](const QString &name) { showPage(name); });
        // Recorded as "updateDownloadButton", the name the tests look for after a reset.
        QObject::connect(f, &SavedSearchFlows::resultsReset, f,
            [this] { calls << QStringLiteral("updateDownloadButton"); });
        QObject::connect(
            f, &SavedSearchFlows::soundRequested, sounds.get(), &platform::GadgetSounds::playGadgetSound);
    }

    // A saved search's page into the grid and the form, its check file onto the rows.
    void showPage(const QString &displayName)
    {
        // The record shows redraw as 0 or 1, e.g. "loadResultsPage gamma redraw 0".
        calls << QStringLiteral("loadResultsPage %1 redraw %2").arg(displayName).arg(redraw);
        const SavedSearchStore store(state.fPathToDog);
        const ResultsPage page = readResultsPage(store.pagePath(displayName), PageKind::SavedSearch, false);
        // Header values are read as Latin-1. A tag seen twice keeps its last value, and other tags
        // are ignored.
        for (const HeaderTag &tag : page.header) {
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
        if (page.status == PageStatus::Results && !rows.isEmpty())
            panels->setPanelVisible(panels->results(), true);
    }
};
