// The type table as the search form uses it: panel, button place, tip, Alt key and peer word.
#pragma once

#include <QString>

namespace form {

inline constexpr int kTypeCount = 9;
inline constexpr int kNoButton = -1;

// Indexed like the request builder's type table, which holds each type's name and panel.
struct TypeEntry {
    int buttonLeft; // type button place in twips; kNoButton for the type without one
    int buttonTop;
    int tip; // hover tip of the button
    char altKey; // letter selecting the type with Alt; 0 = none
    const char *peerWord; // word another program sends to select the type; nullptr = none
};

// nullptr for an index outside 0..8.
const TypeEntry *typeEntry(int index);

// Panel of a type; 0 for an index outside the table, as the load-time preparation expects.
int typePanel(int index);

// Type name, empty outside the table.
QString typeName(int index);

// Only types with a button and a panel can be made current (reference has neither).
bool isSelectableType(int index);

// Type selected by Alt + the letter (upper-case virtual-key code), -1 for none.
int typeFromAltKey(int keyCode);

// Type for a peer word, compared exactly; -1 for an unknown word.
int typeFromPeerWord(const QString &word);

// Text of a type button, with the position of its Alt letter (for the underline).
struct ButtonCaption {
    const char *text;
    int hotIndex;
};
ButtonCaption typeButtonCaption(int index);

} // namespace form
