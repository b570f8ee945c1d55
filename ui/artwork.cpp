// Skin, bottom edge, splash and button pictures, painted with QPainter so no binary art ships.
#include "ui/artwork.h"

#include "ui/twips.h"
#include "ui/windowshape.h"

#include <QDataStream>
#include <QFile>
#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QResource>
#include <QtEndian>
#include <QtMath>
#include <cstring>

namespace {

// Selects the gradient, the text colour and the inner ring that drawPill uses. Only Released and
// Pressed get an inner ring.
enum class Look { Released, Pressed, Dimmed };

const QColor kGreen(0, 255, 0);
const QColor kPanelEdge(26, 120, 48);

// The pixel size is rounded and held at least 1. For example, a 16-pixel pill asks for 16 × 0.58 =
// 9.28, which becomes 9.
QFont uiFont(qreal pixelSize, bool bold = true)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(qMax(1, qRound(pixelSize)));
    f.setBold(bold);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

// A transparent picture of size window pixels, with the pixels of a screen of ratio dpr.
QPixmap blank(QSize size, qreal dpr = 1.0)
{
    // The backing store is the window size times the ratio, rounded up. For example, 53×16 at
    // ratio 1.5 becomes 80×24. Setting the ratio lets painters keep working in window pixels.
    QPixmap pm(QSize(qCeil(size.width() * dpr), qCeil(size.height() * dpr)));
    pm.setDevicePixelRatio(dpr);
    // A new QPixmap's contents are undefined, so it is cleared to transparent before anything is
    // drawn.
    pm.fill(Qt::transparent);
    return pm;
}

// The small command buttons of the bottom row: brushed-steel pills.
void drawPill(QPainter &p, const QRectF &r, const QString &caption, Look look, bool arrow = false)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // A radius of half the height makes both ends of the pill fully round.
    const qreal radius = r.height() / 2.0;
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    QColor text;
    switch (look) {
    case Look::Released:
        g.setColorAt(0, QColor(232, 236, 242));
        g.setColorAt(0.5, QColor(184, 192, 204));
        g.setColorAt(1, QColor(122, 132, 148));
        text = QColor(16, 24, 34);
        break;
    case Look::Pressed:
        g.setColorAt(0, QColor(92, 102, 118));
        g.setColorAt(0.6, QColor(136, 146, 160));
        g.setColorAt(1, QColor(176, 186, 198));
        text = QColor(0, 60, 10);
        break;
    case Look::Dimmed:
        g.setColorAt(0, QColor(86, 92, 102));
        g.setColorAt(1, QColor(60, 66, 76));
        text = QColor(128, 136, 146);
        break;
    }
    // The half-pixel inset centres the 1-pixel outline on whole pixels inside r, so it is neither
    // blurred nor clipped.
    const QRectF body = r.adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(QColor(12, 14, 20), 1));
    p.setBrush(g);
    p.drawRoundedRect(body, radius, radius);
    if (look == Look::Released) {
        p.setPen(QPen(QColor(255, 255, 255, 150), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(body.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
    } else if (look == Look::Pressed) {
        p.setPen(QPen(QColor(0, 255, 0, 120), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(body.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
    }
    // A pressed pill moves its caption one pixel down and right, so it looks pushed in.
    const QPointF shift = look == Look::Pressed ? QPointF(1, 1) : QPointF(0, 0);
    QRectF textRect = r.translated(shift);
    // Arrow pills use a fixed 9-pixel caption. Other pills scale the caption with the height.
    p.setFont(uiFont(arrow ? 9 : r.height() * 0.58));
    p.setPen(text);
    if (arrow) {
        // The download arrow sits 8 pixels in from the left: a triangle with a 2×4 stem above it.
        // The caption rectangle then moves 9 pixels right to clear the arrow.
        const qreal ax = r.left() + 8 + shift.x();
        const qreal ay = r.center().y() + shift.y();
        QPainterPath a;
        a.moveTo(ax - 3, ay);
        a.lineTo(ax + 3, ay);
        a.lineTo(ax, ay + 3.5);
        a.closeSubpath();
        p.fillPath(a, text);
        p.fillRect(QRectF(ax - 1, ay - 4, 2, 4), text);
        textRect.setLeft(textRect.left() + 9);
    }
    p.drawText(textRect, Qt::AlignCenter, caption);
    p.restore();
}

// The big Start button; while a search runs the same place reads Cancel.
void drawStart(QPainter &p, const QRectF &r, bool cancel, bool pressed)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    if (!cancel) {
        // Pressed reverses the gradient (dark top, light bottom), so the button reads as sunk in.
        g.setColorAt(0, pressed ? QColor(10, 96, 32) : QColor(110, 240, 130));
        g.setColorAt(0.45, pressed ? QColor(20, 130, 44) : QColor(36, 196, 72));
        g.setColorAt(1, pressed ? QColor(46, 170, 70) : QColor(8, 104, 34));
    } else {
        g.setColorAt(0, pressed ? QColor(120, 30, 10) : QColor(255, 160, 110));
        g.setColorAt(0.45, pressed ? QColor(160, 44, 18) : QColor(226, 78, 36));
        g.setColorAt(1, pressed ? QColor(210, 80, 40) : QColor(130, 26, 8));
    }
    const QRectF body = r.adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(QColor(8, 10, 14), 1.2));
    p.setBrush(g);
    p.drawRoundedRect(body, 9, 9);
    // The shine covers the upper half, inset 3 pixels at the sides, and is left out while the
    // button is pressed.
    if (!pressed) {
        // A glassy highlight on the upper half.
        QLinearGradient shine(r.topLeft(), QPointF(r.left(), r.center().y()));
        shine.setColorAt(0, QColor(255, 255, 255, 150));
        shine.setColorAt(1, QColor(255, 255, 255, 10));
        p.setPen(Qt::NoPen);
        p.setBrush(shine);
        p.drawRoundedRect(QRectF(r.left() + 3, r.top() + 2, r.width() - 6, r.height() / 2 - 2), 7, 7);
    }
    const QPointF shift = pressed ? QPointF(1, 1) : QPointF(0, 0);
    p.setFont(uiFont(r.height() * 0.36));
    // A translucent black copy of the caption goes one pixel down and right first, and the white
    // caption is drawn over it, which gives a drop shadow.
    p.setPen(QColor(0, 0, 0, 140));
    p.drawText(r.translated(shift + QPointF(1, 1)), Qt::AlignCenter,
               cancel ? QStringLiteral("Cancel") : QStringLiteral("Start"));
    p.setPen(Qt::white);
    p.drawText(r.translated(shift), Qt::AlignCenter,
               cancel ? QStringLiteral("Cancel") : QStringLiteral("Start"));
    p.restore();
}

enum class TitleGlyph { Help, Minimize, Close };

void drawTitleButton(QPainter &p, const QRectF &r, TitleGlyph glyph, bool pressed)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, pressed ? QColor(40, 48, 60) : QColor(150, 162, 178));
    g.setColorAt(1, pressed ? QColor(90, 100, 116) : QColor(70, 80, 96));
    p.setPen(QPen(QColor(6, 8, 12), 1));
    p.setBrush(g);
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    // When pressed, the glyph turns green and moves half a pixel, matching the pushed look of the
    // other buttons.
    const QColor ink = pressed ? kGreen : QColor(240, 244, 250);
    const QPointF c = r.center() + (pressed ? QPointF(0.5, 0.5) : QPointF(0, 0));
    p.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap));
    switch (glyph) {
    case TitleGlyph::Help:
        p.setFont(uiFont(11));
        p.drawText(QRectF(c.x() - 8, c.y() - 8, 16, 16), Qt::AlignCenter, QStringLiteral("?"));
        break;
    case TitleGlyph::Minimize:
        // The minimize glyph is a single 7-pixel line, 3 pixels below the centre.
        p.drawLine(QPointF(c.x() - 3.5, c.y() + 3), QPointF(c.x() + 3.5, c.y() + 3));
        break;
    case TitleGlyph::Close:
        p.drawLine(QPointF(c.x() - 3, c.y() - 3), QPointF(c.x() + 3, c.y() + 3));
        p.drawLine(QPointF(c.x() + 3, c.y() - 3), QPointF(c.x() - 3, c.y() + 3));
        break;
    }
    p.restore();
}

// A type button: an LED and its caption; lit means the type is the current one.
void drawTypeButton(QPainter &p, const QRectF &r, const QString &caption, bool lit)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(lit ? QColor(40, 160, 70) : QColor(34, 44, 56), 1));
    p.setBrush(lit ? QColor(6, 40, 14) : QColor(10, 14, 20));
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    // The LED centre is 9 pixels from the left edge. A 7-pixel glow is painted under the bulb only
    // when the button is lit.
    const QPointF led(r.left() + 9, r.center().y());
    if (lit) {
        QRadialGradient glow(led, 7);
        glow.setColorAt(0, QColor(120, 255, 120, 220));
        glow.setColorAt(1, QColor(0, 255, 0, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawEllipse(led, 7, 7);
    }
    QRadialGradient bulb(led - QPointF(1, 1), 4);
    bulb.setColorAt(0, lit ? QColor(220, 255, 220) : QColor(40, 80, 44));
    bulb.setColorAt(1, lit ? QColor(0, 220, 0) : QColor(8, 36, 12));
    p.setPen(QPen(QColor(0, 0, 0), 0.8));
    p.setBrush(bulb);
    p.drawEllipse(led, 3.5, 3.5);
    // Lit and unlit captions share one face: bold at this size closes the "e" into a "c".
    p.setFont(uiFont(10, false));
    p.setPen(lit ? kGreen : QColor(104, 150, 112));
    // The caption starts 18 pixels in, to clear the LED and its glow.
    p.drawText(r.adjusted(18, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft, caption);
    p.restore();
}

// A black display area with a green edge, the gadget's screens.
void drawScreen(QPainter &p, const QRectF &r, qreal radius)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Bezel: dark above, light below, so the screen sits in the body.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(6, 8, 12));
    // Three layers are drawn in this order: a dark shape 3 pixels larger on top, a lighter one
    // reaching 3 pixels lower that covers the bottom of the first, and then the black screen over
    // both.
    p.drawRoundedRect(r.adjusted(-3, -3, 3, 2), radius + 3, radius + 3);
    p.setBrush(QColor(96, 108, 128));
    p.drawRoundedRect(r.adjusted(-2, 0, 2, 3), radius + 2, radius + 2);
    p.setBrush(Qt::black);
    p.setPen(QPen(kPanelEdge, 1));
    p.drawRoundedRect(r.adjusted(-0.5, -0.5, 0.5, 0.5), radius, radius);
    p.restore();
}

void drawScanLines(QPainter &p, const QRect &r)
{
    p.save();
    // Clipping 2 pixels inside keeps the lines off the rounded border. The lines start 3 pixels
    // below the top and repeat every 4 pixels.
    p.setClipRect(r.adjusted(2, 2, -2, -2));
    p.setPen(QColor(0, 40, 12));
    for (int y = r.top() + 3; y < r.bottom(); y += 4)
        p.drawLine(r.left(), y, r.right(), y);
    p.restore();
}

void drawRivet(QPainter &p, QPointF c)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The gradient centre is offset up and to the left, so the highlight falls on the upper-left
    // of the dome.
    QRadialGradient g(c - QPointF(1.2, 1.2), 4.5);
    g.setColorAt(0, QColor(230, 236, 244));
    g.setColorAt(1, QColor(60, 68, 82));
    p.setPen(QPen(QColor(10, 12, 16), 0.8));
    p.setBrush(g);
    p.drawEllipse(c, 3.5, 3.5);
    p.restore();
}

void drawGrille(QPainter &p, const QRectF &r)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Holes sit on a 7-pixel grid. The 9..30 by 326..466 grilles of the skin get 4 columns and 21
    // rows. Each hole is a faint dot shifted 0.6 pixels, covered by a dark dot, which leaves a
    // light rim at the lower right.
    for (qreal y = r.top(); y <= r.bottom(); y += 7) {
        for (qreal x = r.left(); x <= r.right(); x += 7) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(120, 132, 150, 90));
            p.drawEllipse(QPointF(x + 0.6, y + 0.6), 1.8, 1.8);
            p.setBrush(QColor(2, 3, 6));
            p.drawEllipse(QPointF(x, y), 1.8, 1.8);
        }
    }
    p.restore();
}

void drawLogo(QPainter &p, const QPointF &baseline, qreal size)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QFont f = uiFont(size);
    f.setItalic(true);
    f.setLetterSpacing(QFont::AbsoluteSpacing, size * 0.04);
    QPainterPath text;
    // The text is turned into a path so that it can be stroked for the glow and filled with a
    // gradient.
    text.addText(baseline, f, QStringLiteral("Trawlix"));
    const QRectF b = text.boundingRect();
    // Soft green glow behind the letters.
    for (int i = 3; i >= 1; --i) {
        p.setPen(QPen(QColor(0, 255, 0, 22), i * 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(text);
    }
    QLinearGradient g(b.topLeft(), b.bottomLeft());
    g.setColorAt(0, QColor(200, 255, 200));
    g.setColorAt(0.5, QColor(40, 255, 70));
    g.setColorAt(1, QColor(0, 150, 40));
    p.setPen(QPen(QColor(0, 40, 10), 0.8));
    p.setBrush(g);
    p.drawPath(text);
    p.restore();
}

void drawStripes(QPainter &p, const QRectF &r, bool lit)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setClipRect(r);
    // Fourteen slanted bars are drawn, each 55% of a step wide, with the top shifted 5 pixels
    // right. When lit, the alpha falls with integer maths from 255 at bar 0 to 70 + 185/14 = 83 at
    // bar 13.
    const int n = 14;
    const qreal step = r.width() / n;
    for (int i = 0; i < n; ++i) {
        const qreal x = r.left() + i * step;
        QPainterPath bar;
        bar.moveTo(x + 5, r.top());
        bar.lineTo(x + 5 + step * 0.55, r.top());
        bar.lineTo(x + step * 0.55, r.bottom());
        bar.lineTo(x, r.bottom());
        bar.closeSubpath();
        const int alpha = lit ? 70 + 185 * (n - i) / n : 255;
        p.fillPath(bar, lit ? QColor(30, 230, 70, alpha) : QColor(34, 42, 56));
    }
    p.restore();
}

// Fixes where a bottom-row pill is painted on the skin.
struct ButtonPlace {
    const char *caption;
    QRect rect; // window pixels, at the picture's size
};

// These sizes match the pressed pictures in renderButtonPicture (53×16 pills, 70×18 Download,
// 71×39 Start, 16×14 title buttons), so a swapped-in picture covers the same pixels.
const ButtonPlace kBottomRow[] = {
    {"New", QRect(81, 476, 53, 16)},    {"Save", QRect(137, 476, 53, 16)},
    {"Delete", QRect(193, 476, 53, 16)}, {"Open", QRect(249, 476, 53, 16)},
};
const QRect kDownloadRect(304, 476, 70, 18);
const QRect kStartRect(392, 476, 71, 39);
const QRect kHelpRect(427, 13, 16, 14);
const QRect kMinRect(447, 13, 16, 14);
const QRect kCloseRect(467, 13, 16, 14);

// The skin is drawn on the design grid; a type button's LED picture is a pixel taller than its place.
constexpr QSize kLedSize(93, 17);

QString buttonCaption(const SearchTypeRow &row)
{
    // The stored length is passed in, so the caption needs no terminator.
    return QString::fromLatin1(row.caption.data(), qsizetype(row.caption.size()));
}

} // namespace

namespace artwork {

// Arial at 8.25 points, used for the skin's hint text. The name and size come from this function,
// not from uiFont.
QFont tipFont()
{
    QFont f(QStringLiteral("Arial"));
    f.setPointSizeF(8.25);
    return f;
}

// Returns an empty rectangle for types without a button. Otherwise the stored twip position is
// divided by the design twips per pixel; integer division drops any remainder.
QRect typeButtonRect(SearchType type)
{
    const SearchTypeRow &row = searchTypeRow(type);
    if (!hasTypeButton(type))
        return {};
    const int tpp = twips::kDesignTwipsPerPixel;
    return QRect(QPoint(row.buttonLeft / tpp, row.buttonTop / tpp), kLedSize);
}

QString ledName(SearchType type)
{
    // The name is "led" plus the type's index. renderButtonPicture only accepts a four-character
    // name, so only indexes 0 to 9 can be rendered back.
    return QStringLiteral("led%1").arg(searchTypeIndex(type));
}

QPixmap ledPicture(SearchType type, qreal devicePixelRatio)
{
    // Types without a button get a null pixmap and never reach the picture lookup.
    return hasTypeButton(type) ? picture(ledName(type), devicePixelRatio) : QPixmap();
}

// Everything is painted back to front on one pixmap. Each block covers what came before it, so the
// order of the blocks decides what shows.
QPixmap renderSkin(qreal devicePixelRatio)
{
    QPixmap pm = blank(kSkinSize, devicePixelRatio);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath outline = windowshape::gadgetOutlinePath(0, 539);

    // Body.
    QLinearGradient body(0, 0, 0, 553);
    body.setColorAt(0, QColor(58, 70, 92));
    body.setColorAt(0.08, QColor(38, 47, 64));
    body.setColorAt(0.55, QColor(24, 30, 42));
    body.setColorAt(1, QColor(14, 17, 24));
    // The body gradient comes first. A radial sheen centred near the upper left then lightens it
    // inside the same outline.
    p.fillPath(outline, body);
    QRadialGradient sheen(QPointF(150, 60), 380);
    sheen.setColorAt(0, QColor(255, 255, 255, 34));
    sheen.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillPath(outline, sheen);

    // Rim: a light edge with a dark outer line.
    p.setBrush(Qt::NoBrush);
    // The dark 3-pixel stroke comes first and the light 1.4-pixel stroke second, on the same path.
    // The light line sits centred, with dark showing on both sides.
    p.setPen(QPen(QColor(10, 12, 18), 3));
    p.drawPath(outline);
    p.setPen(QPen(QColor(130, 146, 172), 1.4));
    p.drawPath(outline);

    // Side lobes: rivets and speaker grilles.
    for (QPointF c : {QPointF(30, 32), QPointF(509, 32), QPointF(24, 190), QPointF(516, 188),
                      QPointF(32, 518), QPointF(507, 518)})
        drawRivet(p, c);
    drawGrille(p, QRectF(9, 326, 21, 140));
    drawGrille(p, QRectF(510, 326, 21, 140));

    // Title strip.
    p.setPen(Qt::NoPen);
    QLinearGradient strip(0, 4, 0, 33);
    strip.setColorAt(0, QColor(20, 26, 36));
    strip.setColorAt(1, QColor(8, 10, 16));
    p.setBrush(strip);
    p.drawRoundedRect(QRectF(66, 6, 408, 26), 8, 8);
    p.setPen(QPen(QColor(90, 104, 128), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(66.5, 6.5, 407, 25), 8, 8);
    drawLogo(p, QPointF(76, 27), 19);
    // The lit stripes are part of the skin itself. renderStripeHider paints the unlit version for
    // the same place.
    drawStripes(p, kStripes, true);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(4, 6, 10));
    // A dark pad behind the three title buttons.
    p.drawRoundedRect(QRectF(423, 10, 64, 21), 5, 5);
    drawTitleButton(p, kHelpRect, TitleGlyph::Help, false);
    drawTitleButton(p, kMinRect, TitleGlyph::Minimize, false);
    drawTitleButton(p, kCloseRect, TitleGlyph::Close, false);

    // Type buttons block.
    p.setPen(QPen(QColor(70, 82, 104), 1));
    p.setBrush(QColor(6, 8, 12));
    p.drawRoundedRect(QRectF(72.5, 34.5, 398, 44), 6, 6);
    // All type buttons are drawn unlit here. The lit picture for each is a separate 93×17 pixmap
    // built from the same drawTypeButton call.
    for (const SearchTypeRow &row : kSearchTypes) {
        if (hasTypeButton(row.type))
            drawTypeButton(p, typeButtonRect(row.type), buttonCaption(row), false);
    }

    // Field panel screen.
    drawScreen(p, kFieldPanelArea, 4);
    drawScanLines(p, kFieldPanelArea);

    // Results screen with a faint watermark while it is empty.
    drawScreen(p, kResultsArea, 7);
    drawScanLines(p, kResultsArea);
    p.save();
    // The watermark logo and hint text sit at fixed y values (284 and 300), not relative to the
    // results area's height.
    p.setOpacity(0.16);
    // High enough to stay whole in the shorter results area of the compact layout.
    drawLogo(p, QPointF(kResultsArea.center().x() - 118, 284), 54);
    p.restore();
    p.setFont(tipFont());
    p.setPen(QColor(0, 120, 30));
    p.drawText(QRectF(kResultsArea.left(), 300, kResultsArea.width(), 16),
               Qt::AlignHCenter, QStringLiteral("pick a search type, fill in the fields, press Start"));

    // Bottom control plate.
    p.setPen(QPen(QColor(70, 82, 104), 1));
    QLinearGradient plate(0, 470, 0, 522);
    plate.setColorAt(0, QColor(30, 36, 48));
    plate.setColorAt(1, QColor(12, 15, 22));
    p.setBrush(plate);
    // The asymmetric inset keeps the 1-pixel outline inside kControlPlate on the right and bottom
    // edges.
    p.drawRoundedRect(QRectF(kControlPlate).adjusted(0.5, 0.5, -1.5, -1.5), 8, 8);
    for (const ButtonPlace &b : kBottomRow)
        drawPill(p, b.rect, QString::fromLatin1(b.caption), Look::Released);
    drawPill(p, kDownloadRect, QStringLiteral("Download"), Look::Released, true);
    drawStart(p, kStartRect, false, false);

    // Tip line well.
    drawScreen(p, kTipLineArea, 2);
    // Below the plate, clear of its frame.
    p.setPen(QColor(118, 132, 156));
    p.setFont(uiFont(8, false));
    p.drawText(kFooterText, Qt::AlignLeft | Qt::AlignTop, QStringLiteral("TRAWLIX  \u00b7  DESKTOP SEARCH"));
    return pm;
}

QPixmap renderWindowBottom(const QPixmap &skin)
{
    // The copy is taken in the skin's own pixels.
    const qreal dpr = skin.devicePixelRatio();
    // The band is cut from the skin's device pixels, so its offset and size are scaled by the
    // ratio. For example, at ratio 2 a top of kWindowBottomTop starts at twice that row.
    QPixmap pm = skin.copy(QRect(0, qRound(kWindowBottomTop * dpr), qCeil(kWindowBottomSize.width() * dpr),
                                 qCeil(kWindowBottomSize.height() * dpr)));
    // Setting the ratio on the copy keeps it laid out in window pixels, like the skin.
    pm.setDevicePixelRatio(dpr);
    return pm;
}

QPixmap renderStripeHider(qreal devicePixelRatio)
{
    QPixmap pm = blank(kStripeHiderRect.size(), devicePixelRatio);
    QPainter p(&pm);
    // Filled opaquely with the title strip's darkest colour, so nothing of what lies below shows
    // through.
    p.fillRect(QRect(QPoint(0, 0), kStripeHiderRect.size()), QColor(8, 10, 16));
    // kStripes is moved into the hider's own coordinates, so the unlit bars line up exactly with
    // the lit bars on the skin.
    drawStripes(p, QRectF(kStripes.translated(-kStripeHiderRect.topLeft())), false);
    return pm;
}

QPixmap renderSplash(qreal devicePixelRatio)
{
    QPixmap pm = blank(kSplashSize, devicePixelRatio);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(0, 0, kSplashSize.width(), kSplashSize.height());
    QLinearGradient body(0, 0, 0, r.height());
    body.setColorAt(0, QColor(58, 70, 92));
    body.setColorAt(1, QColor(14, 17, 24));
    p.setPen(QPen(QColor(130, 146, 172), 2));
    p.setBrush(body);
    p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 18, 18);
    // The splash has a screen 132 pixels high, inset 22 pixels. The logo, the tagline and a lit
    // stripe row are laid out below it at fixed y values.
    const QRectF screen(22, 22, r.width() - 44, 132);
    drawScreen(p, screen, 8);
    drawScanLines(p, screen.toRect());
    drawLogo(p, QPointF(62, 100), 52);
    p.setFont(uiFont(12, false));
    p.setPen(QColor(0, 200, 60));
    p.drawText(QRectF(screen.left(), 112, screen.width(), 20), Qt::AlignHCenter,
               QStringLiteral("the web, news and people at your fingertips"));
    drawStripes(p, QRectF(40, 172, r.width() - 80, 10), true);
    p.setFont(uiFont(11));
    p.setPen(QColor(200, 210, 224));
    p.drawText(QRectF(0, 190, r.width(), 18), Qt::AlignHCenter, QStringLiteral("starting up\u2026"));
    return pm;
}

void paintAppIcon(QPainter &p, int size)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Drawn on a 256 grid; thick strokes keep the glass readable at 16 pixels.
    p.scale(size / 256.0, size / 256.0);
    const QRectF body(8, 8, 240, 240);
    QLinearGradient steel(0, body.top(), 0, body.bottom());
    steel.setColorAt(0, QColor(58, 70, 92));
    steel.setColorAt(1, QColor(14, 17, 24));
    p.setPen(QPen(QColor(130, 146, 172), 8));
    p.setBrush(steel);
    p.drawRoundedRect(body.adjusted(4, 4, -4, -4), 44, 44);

    const QRectF screen(36, 36, 184, 150);
    p.setPen(QPen(kPanelEdge, 6));
    p.setBrush(Qt::black);
    p.drawRoundedRect(screen, 22, 22);

    // The search glass, in the gadget's green.
    const QPointF centre(118, 104);
    QRadialGradient lens(centre - QPointF(14, 14), 60);
    lens.setColorAt(0, QColor(0, 90, 30));
    lens.setColorAt(1, QColor(0, 24, 8));
    p.setBrush(lens);
    p.setPen(QPen(kGreen, 18, Qt::SolidLine, Qt::RoundCap));
    // The same green pen draws both the lens ring and the round-capped handle line.
    p.drawEllipse(centre, 44, 44);
    p.drawLine(QPointF(152, 138), QPointF(186, 170));

    // The lit stripes of the gadget's title bar along the bottom edge.
    for (int i = 0; i < 5; ++i) {
        const qreal x = 52 + i * 32;
        QPainterPath bar;
        bar.moveTo(x + 10, 202);
        bar.lineTo(x + 28, 202);
        bar.lineTo(x + 18, 226);
        bar.lineTo(x, 226);
        bar.closeSubpath();
        // The bars fade from alpha 255 to 111 in steps of 36.
        p.fillPath(bar, QColor(30, 230, 70, 255 - i * 36));
    }
    p.restore();
}

QImage renderAppIcon(int size)
{
    // Premultiplied ARGB cleared to transparent, so the corners outside the rounded body stay
    // see-through.
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    paintAppIcon(p, size);
    // The painter is ended before the image is returned, so all drawing is complete.
    p.end();
    return image;
}

} // namespace artwork

QStringList ButtonArt::names()
{
    // This list must stay in step with the branches of renderButtonPicture; a name with no branch
    // renders as a null pixmap. LED names are added only for types that have a button.
    QStringList names { QStringLiteral("newDown"), QStringLiteral("saveDown"), QStringLiteral("deleteDown"),
        QStringLiteral("openDown"), QStringLiteral("downloadDown"), QStringLiteral("startDown"),
        QStringLiteral("cancelArt"), QStringLiteral("cancelDown"), QStringLiteral("downloadDim"),
        QStringLiteral("ImageHelpDown"), QStringLiteral("ImageMinimizeDown"),
        QStringLiteral("ImageCloseDown"), QStringLiteral("ImageHelpUp"), QStringLiteral("ImageMinimizeUp"),
        QStringLiteral("ImageCloseUp") };
    for (const SearchTypeRow &row : kSearchTypes) {
        if (hasTypeButton(row.type))
            names << artwork::ledName(row.type);
    }
    return names;
}

QPixmap artwork::renderButtonPicture(const QString &name, qreal dpr)
{
    QPixmap pm;
    // Each helper replaces pm with a fresh pixmap. An unmatched name leaves pm null.
    auto pill = [&](QSize size, const QString &caption, Look look, bool arrow = false) {
        pm = blank(size, dpr);
        QPainter p(&pm);
        drawPill(p, QRectF(QPointF(0, 0), size), caption, look, arrow);
    };
    auto start = [&](bool cancel, bool pressed) {
        pm = blank(QSize(71, 39), dpr);
        QPainter p(&pm);
        drawStart(p, QRectF(0, 0, 71, 39), cancel, pressed);
    };
    // Pressed title pictures are 15 pixels high and released ones 14. The button is always drawn
    // 14 high, so a pressed picture has one transparent row at the bottom.
    auto title = [&](TitleGlyph glyph, bool pressed, int height) {
        pm = blank(QSize(16, height), dpr);
        QPainter p(&pm);
        drawTitleButton(p, QRectF(0, 0, 16, 14), glyph, pressed);
    };

    if (name == QLatin1String("newDown"))
        pill(QSize(53, 16), QStringLiteral("New"), Look::Pressed);
    else if (name == QLatin1String("saveDown"))
        pill(QSize(53, 16), QStringLiteral("Save"), Look::Pressed);
    else if (name == QLatin1String("deleteDown"))
        pill(QSize(53, 16), QStringLiteral("Delete"), Look::Pressed);
    else if (name == QLatin1String("openDown"))
        pill(QSize(53, 16), QStringLiteral("Open"), Look::Pressed);
    else if (name == QLatin1String("downloadDown"))
        pill(QSize(70, 18), QStringLiteral("Download"), Look::Pressed, true);
    else if (name == QLatin1String("downloadDim"))
        pill(QSize(70, 18), QStringLiteral("Download"), Look::Dimmed, true);
    else if (name == QLatin1String("startDown"))
        start(false, true);
    else if (name == QLatin1String("cancelArt"))
        start(true, false);
    else if (name == QLatin1String("cancelDown"))
        start(true, true);
    else if (name == QLatin1String("ImageHelpDown"))
        title(TitleGlyph::Help, true, 15);
    else if (name == QLatin1String("ImageMinimizeDown"))
        title(TitleGlyph::Minimize, true, 15);
    else if (name == QLatin1String("ImageCloseDown"))
        title(TitleGlyph::Close, true, 15);
    else if (name == QLatin1String("ImageHelpUp"))
        title(TitleGlyph::Help, false, 14);
    else if (name == QLatin1String("ImageMinimizeUp"))
        title(TitleGlyph::Minimize, false, 14);
    else if (name == QLatin1String("ImageCloseUp"))
        title(TitleGlyph::Close, false, 14);
    else if (name.startsWith(QLatin1String("led")) && name.size() == 4) {
        // digitValue gives -1 for a non-digit, and searchTypeAt decides whether a type exists for
        // that number. Without a matching type that has a button, pm stays null.
        const std::optional<SearchType> type = searchTypeAt(name.at(3).digitValue());
        if (type && hasTypeButton(*type)) {
            pm = blank(kLedSize, dpr);
            QPainter p(&pm);
            drawTypeButton(p, QRectF(QPointF(0, 0), kLedSize), buttonCaption(searchTypeRow(*type)), true);
        }
    }
    return pm;
}

QStringList artwork::pictureNames()
{
    // The four whole-window pictures come first, then every button picture.
    return QStringList{QStringLiteral("skin"), QStringLiteral("windowBottom"), QStringLiteral("stripeHider"),
                       QStringLiteral("splash")}
           + ButtonArt::names();
}

QPixmap artwork::renderPicture(const QString &name, qreal dpr)
{
    if (name == QLatin1String("skin"))
        return renderSkin(dpr);
    // The bottom edge is cut from a freshly rendered skin, so asking for it renders the whole skin
    // once more.
    if (name == QLatin1String("windowBottom"))
        return renderWindowBottom(renderSkin(dpr));
    if (name == QLatin1String("stripeHider"))
        return renderStripeHider(dpr);
    if (name == QLatin1String("splash"))
        return renderSplash(dpr);
    return renderButtonPicture(name, dpr);
}

QByteArray artwork::encodeRawPicture(const QImage &image)
{
    // Converting first gives a known 4 bytes per pixel, whatever the input format.
    const QImage img = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QByteArray out;
    QDataStream stream(&out, QIODevice::WriteOnly);
    stream.setByteOrder(QDataStream::LittleEndian);
    // The layout is an 8-byte little-endian width and height, then the rows back to back. For
    // example, 53×16 takes 8 + 53 × 16 × 4 = 3400 bytes.
    stream << quint32(img.width()) << quint32(img.height());
    for (int y = 0; y < img.height(); ++y)
        stream.writeRawData(reinterpret_cast<const char *>(img.constScanLine(y)), img.width() * 4);
    return out;
}

QImage artwork::decodeRawPicture(const QByteArray &data)
{
    if (data.size() < 8)
        return {};
    QDataStream stream(data);
    stream.setByteOrder(QDataStream::LittleEndian);
    quint32 w = 0, h = 0;
    stream >> w >> h;
    // The data must match the header exactly, so truncated or trailing bytes are rejected. The
    // 4096 limits bound the image that would be allocated.
    if (w == 0 || h == 0 || w > 4096 || h > 4096 || qint64(data.size()) != 8 + qint64(w) * h * 4)
        return {};
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    for (quint32 y = 0; y < h; ++y)
        std::memcpy(img.scanLine(int(y)), data.constData() + 8 + qint64(y) * w * 4, w * 4);
    return img;
}

QPixmap artwork::picture(const QString &name, qreal dpr)
{
    // Only ratio 1 is built in; other screens need their own pixels.
    if (!qFuzzyCompare(dpr, 1.0) && dpr > 0)
        return renderPicture(name, dpr);
    // Drawn once at build time; drawing them again here would cost start-up time.
    const QResource resource(QStringLiteral(":/trawlix/art/%1.argb").arg(name));
    // For a compressed resource, data() holds the compressed bytes, so such entries fall back to
    // drawing.
    if (resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression) {
        // Read in place: the pixels are copied once, into the pixmap.
        const QByteArray raw = QByteArray::fromRawData(reinterpret_cast<const char *>(resource.data()),
                                                       qsizetype(resource.size()));
        if (raw.size() >= 8) {
            const uchar *bytes = resource.data();
            const quint32 w = qFromLittleEndian<quint32>(bytes);
            const quint32 h = qFromLittleEndian<quint32>(bytes + 4);
            // These are the same checks as decodeRawPicture, so a malformed resource is drawn
            // instead of read.
            if (w > 0 && h > 0 && w <= 4096 && h <= 4096 && qint64(raw.size()) == 8 + qint64(w) * h * 4) {
                // The image only looks at the resource bytes, which stay mapped for the program's
                // lifetime. fromImage makes the one copy into the pixmap.
                const QImage view(bytes + 8, int(w), int(h), int(w) * 4, QImage::Format_ARGB32_Premultiplied);
                return QPixmap::fromImage(view);
            }
        }
    }
    // With no usable resource, the picture is drawn at run time.
    return renderPicture(name);
}

QPixmap ButtonArt::picture(const QString &name, qreal devicePixelRatio) const
{
    const QString key = name + QLatin1Char('@') + QString::number(devicePixelRatio);
    const auto cached = m_cache.constFind(key);
    if (cached != m_cache.constEnd())
        return *cached;
    const QPixmap pm = artwork::picture(name, devicePixelRatio);
    // Null results are not cached, so an unknown name is looked up and rendered again on every
    // call.
    if (!pm.isNull())
        m_cache.insert(key, pm);
    return pm;
}
