// Twips, the layout's unit: 1440 per inch, 15 per pixel on a 96 dpi display.
#pragma once

#include <QtGlobal>

namespace twips {

constexpr int kDesignTwipsPerPixel = 15;
// Screens at most this many pixels high get the compact layout.
constexpr int kCompactScreenHeight = 480;
constexpr int kCompactShift = 90;
constexpr int kWindowWidth = 539;
constexpr int kWindowHeight = 552;

inline int twipsPerPixelForDpi(qreal logicalDpi)
{
    return logicalDpi > 0 ? qMax(1, qRound(1440.0 / logicalDpi)) : kDesignTwipsPerPixel;
}

inline int ToTwips(int pixels, int twipsPerPixel) { return pixels * twipsPerPixel; }

inline int toPixels(int twipsValue, int twipsPerPixel)
{
    return qRound(double(twipsValue) / double(twipsPerPixel));
}

inline bool isCompactScreen(int screenHeightPixels)
{
    return screenHeightPixels <= kCompactScreenHeight;
}

} // namespace twips
