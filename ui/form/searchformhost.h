// What the search form needs from the gadget window; the window implements it.
#pragma once

class QWidget;

class SearchFormHost
{
public:
    virtual ~SearchFormHost() = default;

    // A transfer is active: type buttons, Alt keys and peer words are refused.
    virtual bool isBusy() const = 0;
    // The window's panel switch (companion rules live there); used for the field panels.
    virtual void setPanelVisible(QWidget *panel, bool visible) = 0;
    // Returns the window to the search form (message strip, bad results, choose and save panels).
    virtual void cancelTransientPanels() = 0;
    virtual void ShowTip(int tipNum) = 0;
    // Sweeps the panel now shown at the anchor away; called while oldPanel is still shown.
    virtual void playPanelSweep(QWidget *oldPanel) = 0;
    // Plays "FGSearchLEDs.wav" when sounds are on and returns true then, so that the form
    // pauses 100 ms before the panel changes; returns false (no pause) when sounds are off.
    virtual bool playLedSound() = 0;
    // The New action with noSound: clears the displayed results silently.
    virtual void newActionSilent() = 0;
    // The results grid is shown.
    virtual bool resultsVisible() const = 0;
    // The background mark (stripeHider) is shown: the gadget is in the background.
    virtual bool backgroundMarkVisible() const = 0;
    // Empties the save-name field findName.
    virtual void clearFindName() = 0;
};
