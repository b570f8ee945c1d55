// Reading a number at the start of a text, as the old runtime's Val does (pure logic).
#pragma once

#include <QByteArray>

// The leading number of a text, as the old runtime's Val reads it: spaces skipped, optional sign,
// digits up to the first other character; 0 when there are none.
qint64 leadingNumber(const QByteArray &text);
