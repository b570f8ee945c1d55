// Reading a number at the start of a text.
#include "platform/leadingnumber.h"

qint64 leadingNumber(const QByteArray &text)
{
    qsizetype i = 0;
    while (i < text.size() && (text.at(i) == ' ' || text.at(i) == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == '-' || text.at(i) == '+')) {
        negative = text.at(i) == '-';
        ++i;
    }
    qint64 value = 0;
    while (i < text.size() && text.at(i) >= '0' && text.at(i) <= '9') {
        value = value * 10 + (text.at(i) - '0');
        if (value > 0x7FFFFFFF) // far beyond any port; stop before it overflows
            break;
        ++i;
    }
    return negative ? -value : value;
}
