// The search form as the request builder reads it: the current type, the option choices and the
// texts of the entry fields. The window fills it from its controls.
#pragma once

#include <QString>

struct SearchFormState {
    qint32 fCurrentType = -1; // search type index 0..8, -1 = none yet
    qint32 fSearchFor = 0; // 0 all words, 1 any words, 2 exact phrase
    qint32 fUsenetType = 0; // 0 newsgroup postings, 1 FAQs only
    qint32 fPlatform = 0; // index into the platform names (kPlatformNames)
    qint32 fSharewareType = 0; // 0 whole archive, 1 most popular titles
    qint32 fAddressType = 0; // 0 e-mail address, 1 postal address

    // Entry field texts, named after their controls.
    QString word;
    QString tickerSymbol;
    QString description;
    QString LastName;
    QString firstName;
    QString org; // the city for a postal people search
    QString state;
};
