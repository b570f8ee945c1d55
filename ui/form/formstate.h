// The search form's state: current type, option choices and focus bookkeeping, owned by the window.
#pragma once

#include <QString>

struct FormState {
    int fCurrentType = -1; // index into the type table; -1 until the first selection
    int fSearchFor = 0; // 0 all words, 1 any words, 2 exactly
    int fUsenetType = 0; // 0 articles, 1 faqs
    int fPlatform = 0; // 0..5, see the platform options
    int fSharewareType = 0; // 0 all, 1 best rated
    int fAddressType = 0; // 0 email address, 1 postal address
    int fFocusGroup = 0; // option group holding the focus: 0 none, 1..5
    QString fFocusName; // objectName of the field or group that last got the focus
    bool fKeepSelection = false; // the next focus arrival in a field leaves its selection alone
    int fBackgroundType = 0; // fCurrentType when the gadget last went to the background (window writes it)
};
