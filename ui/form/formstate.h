// The search form's state: current type, option choices and focus bookkeeping, owned by the window.
#pragma once

#include "search/searchparameters.h"

#include <QString>

struct FormState {
    int fCurrentType = -1; // index into the type table; -1 until the first selection
    SearchOptions fOptions; // the choices of the option groups
    int fFocusGroup = 0; // option group holding the focus: 0 none, 1..5
    QString fFocusName; // objectName of the field or group that last got the focus
    bool fKeepSelection = false; // the next focus arrival in a field leaves its selection alone
    int fBackgroundType = 0; // fCurrentType when the gadget last went to the background (window writes it)
};
