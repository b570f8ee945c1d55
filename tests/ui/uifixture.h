// A bare window carrying the gadget's parts, as the main window puts them together.
#pragma once

#include "ui/artwork.h"
#include "ui/buttons.h"
#include "ui/gadgetstate.h"
#include "ui/imagebutton.h"
#include "ui/layout.h"
#include "ui/messagestrip.h"
#include "ui/panels.h"
#include "ui/tipline.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QWidget>

#include <memory>

// Members are built in declaration order, so each takes only those above it: tips before buttons,
// buttons before panels, and panels before the ticker. All three busy lambdas read this one flag,
// so setting busy switches every part at once.
struct UiFixture {
    QWidget window;
    GadgetState state;
    bool busy = false;
    ButtonArt art;
    TipLine tips{&window, [this] { return busy; }};
    GadgetButtons buttons{&window, state, art, tips, [this] { return busy; }};
    GadgetPanels panels{&window, QPixmap(), state, buttons, [this] { return busy; }};
    MessageStrip ticker{panels};
    GadgetLayout layout{&window, state};

    UiFixture()
    {
        window.resize(539, 552);
        layout.bindControls(panels.layoutControls() + buttons.layoutControls() + QList<QWidget *> {tips.tipText()});
        tips.loadTipTable();
    }
    ImageButton *button(GadgetButtons::Id id) { return buttons.button(id); }
};
