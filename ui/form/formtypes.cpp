// The type table as the search form uses it.
#include "ui/form/formtypes.h"

#include "search/searchtypes.h"

namespace form {

namespace {

constexpr TypeEntry kTypes[kTypeCount] = {
    { 2640, 855, 42, 'I', "Answers" }, // kids
    { 2640, 570, 43, 'U', "News" }, // news
    { 4095, 570, 44, 'P', "People" }, // people
    { kNoButton, kNoButton, -1, 0, nullptr }, // reference
    { 4095, 855, 46, 'H', "Software" }, // software
    { 5550, 855, 47, 'K', "Stocks" }, // stocks
    { 1185, 570, 48, 'W', "Web" }, // web
    { 5550, 570, 49, 'R', "Products" }, // product
    { 1185, 855, 52, 'T', nullptr }, // headlines
};

} // namespace

const TypeEntry *typeEntry(int index)
{
    if (index < 0 || index >= kTypeCount)
        return nullptr;
    return &kTypes[index];
}

// Names and panels are the request builder's type table; this one adds what the form shows.
int typePanel(int index)
{
    QString name;
    return searchTypeInfo(index, name);
}

QString typeName(int index)
{
    QString name;
    searchTypeInfo(index, name);
    return name;
}

bool isSelectableType(int index)
{
    const TypeEntry *e = typeEntry(index);
    return e && e->buttonLeft != kNoButton;
}

int typeFromAltKey(int keyCode)
{
    for (int i = 0; i < kTypeCount; ++i) {
        if (kTypes[i].altKey != 0 && kTypes[i].altKey == keyCode)
            return i;
    }
    return -1;
}

int typeFromPeerWord(const QString &word)
{
    for (int i = 0; i < kTypeCount; ++i) {
        if (kTypes[i].peerWord && word == QLatin1String(kTypes[i].peerWord))
            return i;
    }
    return -1;
}

ButtonCaption typeButtonCaption(int index)
{
    // Each caption carries its Alt letter, so the underline tells the user the key.
    switch (index) {
    case 0:
        return { "kids", 1 };
    case 1:
        return { "usenet", 0 };
    case 2:
        return { "people", 0 };
    case 4:
        return { "shareware", 1 };
    case 5:
        return { "stocks", 4 };
    case 6:
        return { "web", 0 };
    case 7:
        return { "reviews", 0 };
    case 8:
        return { "top sites", 0 };
    default:
        return { "", -1 };
    }
}

} // namespace form
