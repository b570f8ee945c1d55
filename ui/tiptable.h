// The numbered texts of the tip line.
#pragma once

#include <QString>
#include <QStringList>

namespace tiptable {

constexpr int kTipCount = 55;

// All 55 texts, index = tip number.
QStringList loadTipTable();

// Progress texts of a running transfer: they may replace the tip line while it is busy.
inline bool isStatusTip(int tipNum)
{
    return (tipNum >= 14 && tipNum <= 17) || (tipNum >= 34 && tipNum <= 37);
}

} // namespace tiptable
