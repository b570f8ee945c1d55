// The gadget's artwork, drawn in code: skin, bottom edge, button pictures, splash.
#pragma once

#include "search/searchtype.h"

#include <QByteArray>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QString>

class QPainter;

namespace artwork {

constexpr QSize kSkinSize(540, 553);
constexpr QSize kWindowBottomSize(540, 104);
constexpr int kWindowBottomTop = 448; // where the bottom edge sits in the full layout
constexpr QSize kSplashSize(360, 220);

// Where the skin draws the things that the controls lie over (window pixels).
constexpr QRect kFieldPanelArea(44, 81, 444, 79);
constexpr QRect kResultsArea(38, 180, 456, 286);
constexpr QRect kTipLineArea(81, 500, 294, 15);
constexpr QRect kStripes(196, 12, 176, 12);
constexpr QRect kStripeHiderRect(194, 10, 180, 16);

// The tip line's text, also that of the hint the empty results screen shows at start.
QFont tipFont();
// The words "TRAWLIX · DESKTOP SEARCH" under the control plate, and the plate they must not touch.
constexpr QRect kControlPlate(74, 471, 396, 50);
constexpr QRect kFooterText(81, 523, 294, 11);

// A type button's place on the skin (window pixels); empty for the type without a button.
QRect typeButtonRect(SearchType type);
// The lit look of a type button is the picture of this name ("led" + the type's index).
QString ledName(SearchType type);
// The lit look itself: the one drawing of a type button's LED, for the skin and the form alike.
QPixmap ledPicture(SearchType type, qreal devicePixelRatio = 1.0);

// Every picture below is drawn at the given device pixel ratio: its size in window pixels stays
// the same, a high-density screen gets the detail of its own pixels instead of an enlargement.
QPixmap renderSkin(qreal devicePixelRatio = 1.0);
QPixmap renderWindowBottom(const QPixmap &skin);
QPixmap renderStripeHider(qreal devicePixelRatio = 1.0);
QPixmap renderSplash(qreal devicePixelRatio = 1.0);
// The program's icon for menus and task bars, size pixels square, onto any paint device (the
// build also paints it into an SVG file).
void paintAppIcon(QPainter &p, int size);
QImage renderAppIcon(int size);
QPixmap renderButtonPicture(const QString &name, qreal devicePixelRatio = 1.0);

// Every picture by name: "skin", "windowBottom", "stripeHider", "splash" and the button looks.
QStringList pictureNames();
QPixmap renderPicture(const QString &name, qreal devicePixelRatio = 1.0);
// The picture as built into the program (drawn at build time, at ratio 1), or drawn now when it
// is not or another ratio is asked for.
QPixmap picture(const QString &name, qreal devicePixelRatio = 1.0);

// Built-in pictures are stored raw (width, height, premultiplied ARGB32 pixels): they show
// without decoding, which keeps start-up quick.
QByteArray encodeRawPicture(const QImage &image);
QImage decodeRawPicture(const QByteArray &data);

} // namespace artwork

// The hidden picture store of the button looks; each picture is drawn once, on first use.
class ButtonArt final
{
public:
    // newDown, saveDown, deleteDown, openDown, downloadDown, startDown, cancelArt, cancelDown,
    // downloadDim, ImageHelpDown, ImageMinimizeDown, ImageCloseDown, ImageHelpUp,
    // ImageMinimizeUp, ImageCloseUp, and the lit look of every type button (ledName). Unknown
    // names give a null pixmap. Drawn for the device pixel ratio of the screen showing them.
    QPixmap picture(const QString &name, qreal devicePixelRatio = 1.0) const;
    static QStringList names();

private:
    mutable QHash<QString, QPixmap> m_cache; // by name and ratio
};
