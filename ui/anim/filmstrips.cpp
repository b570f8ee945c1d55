// Vector artwork of the walking dog, painted frame by frame into the five strips.
#include "ui/anim/filmstrips.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>
#include <algorithm>
#include <cmath>

namespace anim {

namespace {

// The palette of every strip; far-side legs use FarFur so that the near pair stands out in front
// of them.
const QColor Outline(0x4a, 0x2a, 0x12);
const QColor Fur(0xcf, 0x8a, 0x3e);
const QColor FarFur(0xa8, 0x68, 0x2a);
const QColor Cream(0xf6, 0xe2, 0xbd);
const QColor EarBrown(0x7a, 0x45, 0x20);
const QColor Collar(0xd8, 0x34, 0x2c);
const QColor Tag(0xf2, 0xc2, 0x30);
const QColor Ink(0x1e, 0x1a, 0x18);
const QColor Tongue(0xe8, 0x6a, 0x7a);
const QColor Dust(0xee, 0xe8, 0xdc);
const QColor DustEdge(0x9a, 0x90, 0x80);
const QColor Spark(0xff, 0xd8, 0x40);

constexpr double GroundY = 86.0; // feet line in a 92-pixel frame; 15 lower in a goodbye frame
constexpr double BodyX = 62.0; // the dog's middle, the same in every strip
constexpr double Stride = 28.0; // a foot on the ground moves 4 pixels a frame for 7 frames

// Where a dog stands and what it does, in dog space: x grows backwards (the dog faces left),
// y grows downwards, the ground is y = 0 and the body's middle is x = 0.
struct Pose {
    std::array<QPointF, 4> feet; // front far, rear far, front near, rear near
    double bob = 0; // body height change
    double sit = 0; // 0 standing, 1 sitting on its haunches
    int head = 0; // 0 side, 1 turned to the viewer, -1 looking back
    double headDip = 0; // sniffing: how far the head goes down
    double tail = 0; // tail angle, degrees
    double ears = 0; // 0 hanging, 1 pricked up
    bool tongue = false;
    bool wink = false;
    double wave = -1; // < 0: no wave; else the raised near paw's angle, degrees
    double scale = 1; // around the feet
    double opacity = 1;
};

// In dog space the front hip lies 13 pixels ahead of the middle and the rear hip 14 behind, both
// 23 above the ground; each foot's stride is centred under its hip's x.
constexpr double FrontHip = -13, RearHip = 14, HipY = -23;

// One foot over a cycle u in [0,1): for hipX -13 it slides on the ground from x -27 back to +1
// during the first half, then swings forward through the air from +1 to -27, 6 pixels up at u
// 0.75.
QPointF walkFoot(double hipX, double u)
{
    // Only the fractional part counts, so a phase pushed past 1 by an offset of 0.5 wraps round.
    u -= std::floor(u);
    if (u < 0.5) // on the ground, sliding back under the body
        return QPointF(hipX - Stride / 2 + Stride * (u / 0.5), 0);
    const double s = (u - 0.5) / 0.5; // in the air, swinging forward
    return QPointF(hipX + Stride / 2 - Stride * s, -6 * std::sin(M_PI * s));
}

// Diagonal pairs share a phase: front far with rear near at t + 0.5, rear far with front near at
// t. The small hip offsets keep near and far legs from overlapping exactly.
Pose walkPose(double t)
{
    Pose p;
    // A trot: diagonal legs move together.
    p.feet[0] = walkFoot(FrontHip + 2, t + 0.5);
    p.feet[1] = walkFoot(RearHip - 1, t);
    p.feet[2] = walkFoot(FrontHip, t);
    p.feet[3] = walkFoot(RearHip + 1, t + 0.5);
    // Bob, tail and ears use 4πt, so they run two cycles per stride, one for each diagonal pair's
    // step; ears stay between 0 and 0.3.
    p.bob = -1.2 * std::cos(4 * M_PI * t);
    p.tail = 18 * std::sin(4 * M_PI * t);
    p.ears = 0.15 + 0.15 * std::sin(4 * M_PI * t);
    return p;
}

// All four feet are planted near the hips; every other field keeps its default: side head, tail
// level, ears hanging.
Pose standPose()
{
    Pose p;
    p.feet = { QPointF(FrontHip + 4, 0), QPointF(RearHip - 3, 0), QPointF(FrontHip - 2, 0),
        QPointF(RearHip + 3, 0) };
    return p;
}

Pose sitPose()
{
    Pose p = standPose();
    p.sit = 1;
    // The hind feet move forward under the body, to x 6 and 4, where the haunch is drawn over
    // them.
    p.feet = { QPointF(FrontHip + 5, 0), QPointF(RearHip - 8, 0), QPointF(FrontHip + 2, 0),
        QPointF(RearHip - 10, 0) };
    p.head = 1;
    return p;
}

// Only numeric fields are interpolated; head, tongue, wink, wave, scale and opacity come whole
// from a when f < 0.5 and from b otherwise, so blend(walk, stand, 0.5) already has the standing
// pose's head.
Pose blend(const Pose &a, const Pose &b, double f)
{
    Pose p = f < 0.5 ? a : b;
    for (int i = 0; i < 4; ++i)
        p.feet[i] = a.feet[i] * (1 - f) + b.feet[i] * f;
    p.bob = a.bob * (1 - f) + b.bob * f;
    p.sit = a.sit * (1 - f) + b.sit * f;
    p.tail = a.tail * (1 - f) + b.tail * f;
    p.ears = a.ears * (1 - f) + b.ears * f;
    p.headDip = a.headDip * (1 - f) + b.headDip * f;
    return p;
}

// The body tilts up around the rump when the dog sits.
QTransform bodyTransform(const Pose &p)
{
    QTransform t;
    // Sitting lowers the body by 6 pixels and tilts it 22 degrees about the rump point (17, -20).
    t.translate(0, p.bob + 6 * p.sit);
    t.translate(17, -20);
    t.rotate(22 * p.sit);
    t.translate(-17, 20);
    return t;
}

// The limb is a quadratic curve whose control point sits bend pixels off the midpoint along the
// hip-to-foot normal. It is stroked twice, 7.5 wide in outline colour and then 5 wide in fur,
// leaving a rim of 1.25 pixels on each side.
void strokeLimb(QPainter &g, const QPointF &from, const QPointF &to, double bend, const QColor &fill)
{
    const QPointF mid = (from + to) / 2;
    const QPointF d = to - from;
    const double len = std::hypot(d.x(), d.y());
    // A zero-length limb gets no bend instead of a division by zero.
    const QPointF normal = len > 0 ? QPointF(-d.y() / len, d.x() / len) : QPointF();
    QPainterPath leg(from);
    leg.quadTo(mid + normal * bend, to);
    g.setBrush(Qt::NoBrush);
    g.setPen(QPen(Outline, 7.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    g.drawPath(leg);
    g.setPen(QPen(fill, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    g.drawPath(leg);
}

void drawPaw(QPainter &g, const QPointF &at, const QColor &fill)
{
    g.setPen(QPen(Outline, 1.2));
    g.setBrush(fill);
    g.drawEllipse(QRectF(at.x() - 4.5, at.y() - 2.8, 8, 4.6));
}

// Bend grows with the foot's lift, and front and hind legs bend opposite ways: a front foot 6
// pixels up gives -(1.5 + 3.6) = -5.1, a hind foot 2.5 + 3 = 5.5.
void drawLeg(QPainter &g, const QPointF &hip, const QPointF &foot, bool front, bool far)
{
    const QColor fill = far ? FarFur : Fur;
    // Front legs bend at the wrist towards the back, hind legs at the hock.
    const double lift = std::max(0.0, -foot.y());
    const double bend = front ? -(1.5 + lift * 0.6) : (2.5 + lift * 0.5);
    // The limb stops 2 pixels above the foot and the paw sits 1.5 above it, so the paw covers the
    // limb's end.
    strokeLimb(g, hip, foot + QPointF(0, -2), bend, fill);
    drawPaw(g, foot + QPointF(0, -1.5), far ? FarFur.lighter(115) : Cream);
}

void drawTail(QPainter &g, const Pose &p)
{
    g.save();
    // The tail root on the back is the pivot for the pose's tail angle, applied with its sign
    // reversed.
    g.translate(20, -33);
    g.rotate(-p.tail);
    QPainterPath tail(QPointF(0, 0));
    tail.cubicTo(QPointF(7, -2), QPointF(11, -8), QPointF(12, -16));
    g.setBrush(Qt::NoBrush);
    g.setPen(QPen(Outline, 6.5, Qt::SolidLine, Qt::RoundCap));
    g.drawPath(tail);
    g.setPen(QPen(Fur, 4, Qt::SolidLine, Qt::RoundCap));
    g.drawPath(tail);
    g.setPen(QPen(Cream, 3.2, Qt::SolidLine, Qt::RoundCap));
    // A round-capped 3.2-wide point makes the cream tip.
    g.drawPoint(QPointF(12, -16));
    g.restore();
}

void drawBody(QPainter &g)
{
    QPainterPath body;
    body.moveTo(-19, -27);
    body.cubicTo(-19, -37, -10, -38, 2, -37);
    body.cubicTo(14, -37, 24, -37, 24, -29);
    body.cubicTo(25, -20, 18, -17, 10, -18);
    body.cubicTo(2, -18, -6, -17, -12, -18);
    body.cubicTo(-18, -19, -20, -22, -19, -27);
    g.setPen(QPen(Outline, 1.6));
    g.setBrush(Fur);
    // The fur shape spans about x -20 to 25 and y -38 to -17 in body space; belly and saddle are
    // then painted over it without outlines.
    g.drawPath(body);
    // Cream chest and belly.
    QPainterPath belly;
    belly.moveTo(-18, -25);
    belly.cubicTo(-16, -19, -6, -18, 4, -19);
    belly.cubicTo(-2, -22, -12, -22, -18, -25);
    g.setPen(Qt::NoPen);
    g.setBrush(Cream);
    g.drawPath(belly);
    // A darker saddle patch on the back.
    g.setBrush(EarBrown.lighter(125));
    g.drawEllipse(QRectF(2, -37, 13, 7));
}

void drawCollar(QPainter &g)
{
    g.setPen(QPen(Outline, 1));
    g.setBrush(Collar);
    QPainterPath band;
    band.moveTo(-22, -38);
    band.quadTo(-17, -33, -12, -37);
    band.lineTo(-12, -34);
    band.quadTo(-17, -30, -22, -35);
    band.closeSubpath();
    g.drawPath(band);
    g.setBrush(Tag);
    g.drawEllipse(QRectF(-19.5, -32.5, 4, 4));
}

void drawEye(QPainter &g, const QPointF &at, bool wink)
{
    // A wink replaces the eye with an arched lid line.
    if (wink) {
        g.setPen(QPen(Ink, 1.3, Qt::SolidLine, Qt::RoundCap));
        g.setBrush(Qt::NoBrush);
        QPainterPath lid(at + QPointF(-2, 0.5));
        lid.quadTo(at + QPointF(0, -1.5), at + QPointF(2, 0.5));
        g.drawPath(lid);
        return;
    }
    g.setPen(Qt::NoPen);
    g.setBrush(Ink);
    g.drawEllipse(at, 2.1, 2.4);
    g.setBrush(Qt::white);
    g.drawEllipse(at + QPointF(-0.6, -0.8), 0.8, 0.8);
}

void drawEar(QPainter &g, const QPointF &root, double lift, bool mirrored)
{
    const double s = mirrored ? -1 : 1;
    QPainterPath ear(root);
    // Lift moves the tip from below the root to above it: lift 0 puts it at (6, 14), lift 1 at (2,
    // -6), and x flips when mirrored.
    const QPointF tip = root + QPointF(s * (6 - 4 * lift), 14 - 20 * lift);
    ear.cubicTo(root + QPointF(s * 7, -2), tip + QPointF(s * 4, -2), tip);
    ear.cubicTo(tip + QPointF(-s * 4, 1), root + QPointF(-s * 1, 8), root + QPointF(-s * 2, 1));
    ear.closeSubpath();
    g.setPen(QPen(Outline, 1.3));
    g.setBrush(EarBrown);
    g.drawPath(ear);
}

// Side view of the head, snout to the left; mirrored to look back.
void drawSideHead(QPainter &g, const Pose &p, bool lookBack)
{
    g.save();
    // The head hangs at the neck and drops by headDip; when looking back, the mirror points the
    // snout the other way.
    g.translate(-23, -43 + p.headDip);
    if (lookBack)
        g.scale(-1, 1);
    // The head tilts 2.5 degrees per pixel of dip, 30 degrees at the deepest dip of 12.
    g.rotate(p.headDip * 2.5);
    // Skull and snout.
    QPainterPath head;
    head.addEllipse(QRectF(-9, -10, 19, 18));
    QPainterPath snout;
    snout.addRoundedRect(QRectF(-18, -3, 14, 9), 4.5, 4.5);
    g.setPen(QPen(Outline, 1.6));
    g.setBrush(Fur);
    // Skull and snout are outlined as one united path, so no seam shows where they meet.
    g.drawPath(head.united(snout));
    g.setPen(Qt::NoPen);
    g.setBrush(Cream);
    g.drawRoundedRect(QRectF(-17, 0, 12, 5.5), 3, 3);
    // Mouth line and tongue.
    if (p.tongue) {
        g.setPen(QPen(Outline, 0.9));
        g.setBrush(Tongue);
        g.drawRoundedRect(QRectF(-13, 4, 4.5, 6), 2, 2);
    }
    g.setPen(QPen(Outline, 1, Qt::SolidLine, Qt::RoundCap));
    g.setBrush(Qt::NoBrush);
    QPainterPath mouth(QPointF(-17, 3.5));
    mouth.quadTo(QPointF(-12, 6), QPointF(-7, 3));
    g.drawPath(mouth);
    // Nose, with a warm rim so that it shows on a dark skin too.
    g.setPen(QPen(EarBrown, 0.8));
    g.setBrush(Ink);
    g.drawEllipse(QRectF(-20.5, -4.5, 6, 4.8));
    g.setPen(Qt::NoPen);
    g.setBrush(QColor(255, 255, 255, 150));
    g.drawEllipse(QRectF(-19, -4, 1.8, 1.2));
    drawEye(g, QPointF(-4, -3), p.wink);
    // Brow.
    g.setPen(QPen(Outline, 0.9, Qt::SolidLine, Qt::RoundCap));
    g.drawLine(QPointF(-6.5, -7.2), QPointF(-2, -7.6));
    // In side view the ear lifts at most 0.45, so pricked ears (1) still show as a half-raised
    // ear.
    drawEar(g, QPointF(2, -8), std::min(p.ears, 0.45), false);
    g.restore();
}

// The head turned to the viewer: two eyes, the snout in the middle, both ears.
void drawFrontHead(QPainter &g, const Pose &p)
{
    g.save();
    g.translate(-22, -44 + p.headDip);
    // Ears come before the skull so that the head circle covers their roots; only the viewer's
    // right eye can wink.
    drawEar(g, QPointF(-7, -8), p.ears, true);
    drawEar(g, QPointF(7, -8), p.ears, false);
    g.setPen(QPen(Outline, 1.6));
    g.setBrush(Fur);
    g.drawEllipse(QRectF(-10, -11, 20, 19));
    g.setPen(Qt::NoPen);
    g.setBrush(Cream);
    g.drawEllipse(QRectF(-6.5, -1, 13, 9));
    if (p.tongue) {
        g.setPen(QPen(Outline, 0.9));
        g.setBrush(Tongue);
        g.drawRoundedRect(QRectF(-2.3, 4.5, 4.6, 6), 2, 2);
    }
    g.setPen(QPen(Outline, 1, Qt::SolidLine, Qt::RoundCap));
    g.setBrush(Qt::NoBrush);
    QPainterPath mouth(QPointF(-4, 4.5));
    mouth.quadTo(QPointF(-2, 6.5), QPointF(0, 4.5));
    mouth.quadTo(QPointF(2, 6.5), QPointF(4, 4.5));
    g.drawPath(mouth);
    g.setPen(QPen(EarBrown, 0.8));
    g.setBrush(Ink);
    g.drawEllipse(QRectF(-3, -0.5, 6, 4.2));
    g.setPen(Qt::NoPen);
    drawEye(g, QPointF(-4.5, -4), false);
    drawEye(g, QPointF(4.5, -4), p.wink);
    g.restore();
}

void drawDog(QPainter &g, const Pose &p, double groundY)
{
    // A scale or opacity of 0.01 or less draws nothing; the entrance and exit rely on this to hide
    // the dog.
    if (p.scale <= 0.01 || p.opacity <= 0.01)
        return;
    g.save();
    g.setOpacity(p.opacity);
    // The origin moves to the feet line, so scale shrinks the dog towards its feet and it stays on
    // the ground.
    g.translate(BodyX, groundY);
    g.scale(p.scale, p.scale);

    const QTransform body = bodyTransform(p);
    // Hips are mapped through the body transform but legs are drawn outside it, so feet stay
    // planted while the body bobs or tilts.
    const QPointF frontHip = body.map(QPointF(FrontHip, HipY));
    const QPointF rearHip = body.map(QPointF(RearHip, HipY));

    // Far side first.
    drawLeg(g, frontHip + QPointF(2, 0), p.feet[0], true, true);
    // Painting runs back to front: far legs, tail and body, near hind leg or haunch, near front
    // leg, head, and the waving paw last. A sitting dog's far hind leg is hidden behind the
    // haunch.
    if (p.sit < 0.5)
        drawLeg(g, rearHip + QPointF(-1, 0), p.feet[1], false, true);

    g.save();
    g.setTransform(body, true);
    drawTail(g, p);
    drawBody(g);
    g.restore();

    if (p.sit >= 0.5) {
        // Haunch with the hind paw tucked in front of it.
        drawPaw(g, p.feet[3] + QPointF(0, -1.5), Cream);
        g.setPen(QPen(Outline, 1.6));
        g.setBrush(Fur);
        // The haunch ellipse is cut by a rectangle ending at y -0.5, which flattens it just above
        // the ground line.
        g.drawEllipse(QRectF(rearHip.x() - 9, rearHip.y() - 6, 17, 22) & QRectF(-100, -100, 200, 99.5));
    } else {
        drawLeg(g, rearHip + QPointF(1, 0), p.feet[3], false, false);
    }
    // A waving dog's near front leg is not drawn standing; it is drawn raised after the head.
    if (p.wave < 0)
        drawLeg(g, frontHip, p.feet[2], true, false);

    g.save();
    g.setTransform(body, true);
    // Facing the viewer, the collar goes under the head; in side view it goes over the neck.
    if (p.head == 1) {
        drawCollar(g);
        drawFrontHead(g, p);
    } else {
        drawSideHead(g, p, p.head == -1);
        drawCollar(g);
    }
    g.restore();
    if (p.wave >= 0) {
        // The near front leg raised in front of the chest, waving from the shoulder.
        g.save();
        // The raised leg turns about the front hip, already moved with the body, by the wave angle
        // in degrees.
        g.translate(frontHip);
        g.rotate(p.wave);
        strokeLimb(g, QPointF(0, 0), QPointF(-19, -3), 2, Fur);
        drawPaw(g, QPointF(-20, -3.5), Cream);
        g.restore();
    }
    g.restore();
}

// A soft dust cloud sitting on the ground.
void drawPuff(QPainter &g, QPointF centre, double size, double opacity)
{
    // Puffs too small or too faint to see are skipped, so zeros in the entrance and exit tables
    // drop them.
    if (size <= 0.5 || opacity <= 0.02)
        return;
    g.save();
    g.setOpacity(opacity);
    // Each row is an x offset, y offset and radius in units of size; for size 10 the blobs are 5.5
    // to 7.5 pixels wide and stand above the centre.
    static const double blobs[][3] = {
        { -1.0, -0.35, 0.55 },
        { -0.45, -0.8, 0.7 },
        { 0.35, -0.85, 0.65 },
        { 1.0, -0.4, 0.55 },
        { 0.0, -0.35, 0.75 },
    };
    QPainterPath cloud;
    for (const auto &b : blobs) {
        QPainterPath blob;
        blob.addEllipse(centre + QPointF(b[0] * size, b[1] * size), b[2] * size, b[2] * size * 0.85);
        // The blobs are united so the edge is drawn only round the whole cloud.
        cloud = cloud.united(blob);
    }
    g.setPen(QPen(DustEdge, 1.2));
    g.setBrush(Dust);
    g.drawPath(cloud);
    g.setPen(Qt::NoPen);
    g.setBrush(QColor(255, 255, 255, 170));
    g.drawEllipse(centre + QPointF(-0.3 * size, -0.95 * size), 0.25 * size, 0.16 * size);
    g.restore();
}

void drawSparkle(QPainter &g, QPointF at, double r, double opacity = 1)
{
    if (r <= 0.3)
        return;
    g.save();
    g.setOpacity(opacity);
    QPainterPath star;
    star.moveTo(at + QPointF(0, -r));
    // Four quadratic curves pulled towards the centre give a four-pointed star, with tips r away.
    star.quadTo(at, at + QPointF(r, 0));
    star.quadTo(at, at + QPointF(0, r));
    star.quadTo(at, at + QPointF(-r, 0));
    star.quadTo(at, at + QPointF(0, -r));
    g.setPen(QPen(QColor(0xb0, 0x80, 0x10), 0.8));
    g.setBrush(Spark);
    g.drawPath(star);
    g.restore();
}

void drawHeart(QPainter &g, QPointF at, double r)
{
    QPainterPath heart;
    heart.moveTo(at + QPointF(0, r));
    // Two cubic lobes run from the bottom point at +r to the dip at -0.5r.
    heart.cubicTo(
        at + QPointF(-1.6 * r, -0.1 * r), at + QPointF(-0.8 * r, -1.4 * r), at + QPointF(0, -0.5 * r));
    heart.cubicTo(at + QPointF(0.8 * r, -1.4 * r), at + QPointF(1.6 * r, -0.1 * r), at + QPointF(0, r));
    g.setPen(QPen(QColor(0x8a, 0x18, 0x28), 1));
    g.setBrush(QColor(0xf0, 0x44, 0x5a));
    g.drawPath(heart);
}

// A faint sniff trail in front of the nose.
void drawScent(QPainter &g, QPointF at, int k)
{
    g.save();
    g.setPen(QPen(QColor(0x90, 0xa0, 0xb0, 200), 1.2, Qt::SolidLine, Qt::RoundCap));
    g.setBrush(Qt::NoBrush);
    for (int i = 0; i < 3; ++i) {
        // Radii 2, 4 and 6 on even frames and 3, 5 and 7 on odd ones make the trail pulse; each
        // arc also sits further up and ahead.
        const double r = 2 + i * 2 + (k % 2);
        // drawArc takes sixteenths of a degree: each arc starts at 30 degrees and spans 120, over
        // the top.
        g.drawArc(QRectF(at.x() - r - i * 3, at.y() - r - i * 2, 2 * r, 2 * r), 30 * 16, 120 * 16);
    }
    g.restore();
}

void paintEntrance(QPainter &g, int k)
{
    // A puff of dust, the dog pops out of it and shakes itself.
    const QPointF base(BodyX, GroundY);
    // Every table has twelve entries, one per entrance frame, so k must stay below 12.
    static const double puffSize[12] = { 5, 10, 15, 18, 19, 19, 17, 14, 10, 6, 3, 0 };
    static const double puffAlpha[12] = { 0.9, 1, 1, 1, 1, 0.95, 0.85, 0.7, 0.55, 0.4, 0.25, 0 };
    static const double dogScale[12] = { 0, 0, 0, 0.35, 0.6, 0.85, 1.06, 1.04, 1, 1, 1, 1 };
    static const double hop[12] = { 0, 0, 0, 0, -3, -7, -6, -2, 0, 0, 0, 0 };
    // Two puffs behind the dog and one in front of it hide its feet as it pops out.
    drawPuff(g, base + QPointF(-14, 0), puffSize[k] * 0.8, puffAlpha[k]);
    drawPuff(g, base + QPointF(16, 0), puffSize[k] * 0.7, puffAlpha[k]);
    // From frame 9 the pose moves towards walkPose(0): f is 1/3, 2/3 and then 1 at frame 11, which
    // matches the first loop frame.
    Pose p = k >= 9 ? blend(standPose(), walkPose(0), (k - 8) / 3.0) : standPose();
    // Scale 0 in frames 0 to 2 shows only dust; 1.06 at frame 6 is an overshoot before settling at
    // 1.
    p.scale = dogScale[k];
    p.tail = (k % 2) ? 25 : -10;
    p.ears = k >= 5 && k <= 7 ? 0.9 : 0.2;
    p.tongue = k >= 8 && k <= 10;
    p.head = (k == 8 || k == 9) ? 1 : 0;
    g.save();
    g.translate(0, hop[k]);
    drawDog(g, p, GroundY);
    g.restore();
    drawPuff(g, base + QPointF(0, 2), puffSize[k] * 0.9, puffAlpha[k] * (k >= 6 ? 0.6 : 1));
    static const QPointF sparks[] = { { 22, 30 }, { 100, 24 }, { 14, 62 }, { 106, 58 }, { 60, 12 } };
    for (int i = 0; i < 5; ++i) {
        // Spark i appears at frame i + 1 and lives six frames, growing from radius 2 to about 4.2
        // and back while it fades by a seventh each frame.
        const int age = k - 1 - i;
        if (age >= 0 && age < 6)
            drawSparkle(g, sparks[i], 2 + 2.2 * std::sin(M_PI * age / 5.0), 1 - age / 7.0);
    }
}

void paintLook(QPainter &g, int k)
{
    // Stops mid-stride, looks at the viewer, looks back, sniffs the ground, walks on.
    const Pose walk = walkPose(4.0 / 14);
    Pose p;
    if (k == 0)
        p = walk;
    else if (k == 1 || k == 17)
        p = blend(walk, standPose(), 0.5);
    else if (k == 18)
        p = walk;
    else
        p = standPose();
    if (k >= 3 && k <= 5)
        p.head = 1;
    if (k >= 6 && k <= 8)
        p.head = -1;
    if (k == 14 || k == 15)
        p.head = 1;
    p.ears = (k == 4 || k == 5 || k == 7) ? 1 : 0.2;
    p.tongue = k == 5 || k == 15;
    p.wink = k == 15;
    // The head dips only in frames 9 to 13, deepest at 12 pixels.
    static const double dip[19] = { 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 9, 12, 12, 7, 0, 0, 0, 0, 0 };
    p.headDip = dip[k];
    // The tail wags between 28 and -6 on alternate frames while looking back and from frame 14 on;
    // otherwise it stays at 8.
    p.tail = (k >= 6 && k <= 8) || k >= 14 ? ((k % 2) ? 28 : -6) : 8;
    drawDog(g, p, GroundY);
    // The scent trail sits in front of the lowered nose while the head is down.
    if (k >= 10 && k <= 12)
        drawScent(g, QPointF(BodyX - 44, GroundY - 8), k);
    if (k == 14 || k == 15)
        drawSparkle(g, QPointF(BodyX - 30, GroundY - 70), k == 14 ? 3 : 4.5);
}

void paintExit(QPainter &g, int k)
{
    // Slows to a stop, looks round once more, hops and is gone in a puff.
    Pose p;
    // Frames 0 and 1 continue the walk at phases 10/14 and 11/14; frame 2 is 60% of the way to
    // standing.
    if (k <= 1)
        p = walkPose((10 + k) / 14.0);
    else if (k == 2)
        p = blend(walkPose(12.0 / 14), standPose(), 0.6);
    else
        p = standPose();
    p.head = (k >= 3 && k <= 5) ? 1 : 0;
    p.tongue = k == 4 || k == 5;
    p.ears = (k >= 5 && k <= 7) ? 0.9 : 0.2;
    // While still walking the tail keeps its walk-pose angle.
    p.tail = k >= 3 ? ((k % 2) ? 26 : -8) : p.tail;
    // Every table here has eleven entries. The dog crouches at frame 5, rises up to 10 pixels in
    // frames 6 to 8 while shrinking, and scale 0 at frame 10 leaves only dust.
    static const double hop[11] = { 0, 0, 0, 0, 0, 2, -8, -10, -6, 0, 0 };
    static const double scale[11] = { 1, 1, 1, 1, 1, 1, 0.95, 0.7, 0.4, 0.12, 0 };
    static const double puff[11] = { 0, 0, 0, 0, 0, 0, 8, 15, 19, 17, 12 };
    static const double alpha[11] = { 0, 0, 0, 0, 0, 0, 0.8, 1, 1, 0.75, 0.4 };
    const QPointF base(BodyX, GroundY);
    drawPuff(g, base + QPointF(-14, 0), puff[k] * 0.8, alpha[k]);
    drawPuff(g, base + QPointF(16, 0), puff[k] * 0.7, alpha[k]);
    p.scale = scale[k];
    g.save();
    g.translate(0, hop[k]);
    if (k == 5) {
        // A crouch before the hop.
        p.bob = 2;
    }
    drawDog(g, p, GroundY);
    g.restore();
    drawPuff(g, base + QPointF(0, 2), puff[k] * 0.9, alpha[k] * 0.9);
    if (k >= 7) {
        // Sparkles rise and grow as they fade: at frame 10, r is 5.6 and opacity 0.4.
        const double r = 2 + (k - 7) * 1.2;
        drawSparkle(g, QPointF(26, 40 - (k - 7) * 4), r, 1 - (k - 7) * 0.2);
        drawSparkle(g, QPointF(98, 36 - (k - 7) * 5), r * 0.8, 1 - (k - 7) * 0.2);
        drawSparkle(g, QPointF(60, 24 - (k - 7) * 3), r * 0.9, 1 - (k - 7) * 0.2);
    }
}

void paintBye(QPainter &g, int k)
{
    // Sits down, faces the viewer and waves a paw; a heart to finish.
    const double ground = GroundY + 15;
    // Frame 0 is 60% of the way to sitting, so by blend's rule it already has the sitting pose's
    // discrete fields.
    Pose p = k == 0 ? blend(standPose(), sitPose(), 0.6) : sitPose();
    p.head = 1;
    p.tongue = k >= 1;
    p.ears = k >= 2 ? 0.3 : 0.15;
    p.tail = (k % 2) ? 30 : -5;
    // Six entries, one per goodbye frame; -1 at frame 0 keeps the paw down, and the angles then
    // swing the paw between 12 and 34 degrees.
    static const double wave[6] = { -1, 12, 34, 14, 34, 20 };
    p.wave = wave[k];
    p.wink = k == 5;
    drawDog(g, p, ground);
    if (k >= 2)
        drawSparkle(g, QPointF(BodyX - 46, ground - 76 + (k % 2) * 3), 2.5 + (k % 2));
    if (k == 5) {
        drawHeart(g, QPointF(BodyX - 2, ground - 88), 5);
    }
}

// Frame k of a strip, drawn into cell.
void paintCell(QPainter &g, Strip s, int k, const QRect &cell)
{
    g.save();
    // The clip keeps each frame inside its own cell of a strip; the translation lets the painters
    // work from the cell's corner.
    g.setClipRect(cell);
    g.translate(cell.topLeft());
    switch (s) {
    case Strip::Start:
        paintEntrance(g, k);
        break;
    case Strip::Loop:
        // Frame k draws phase k / frames, so the loop covers exactly one stride and its last frame
        // leads back to its first.
        drawDog(g, walkPose(double(k) / stripInfo(s).frames), GroundY);
        break;
    case Strip::Look:
        paintLook(g, k);
        break;
    case Strip::End:
        paintExit(g, k);
        break;
    case Strip::Bye:
        paintBye(g, k);
        break;
    }
    g.restore();
}

} // namespace

FilmStrips::FilmStrips(qreal devicePixelRatio)
    : m_dpr(devicePixelRatio > 0 ? devicePixelRatio : 1.0)
{
}

QRect FilmStrips::frameRect(Strip s, int k)
{
    const StripInfo info = stripInfo(s);
    // Frames lie side by side in one row: frame 3 starts at three frame widths.
    return QRect(QPoint(info.frameSize.width() * k, 0), info.frameSize);
}

QImage FilmStrips::frame(Strip s, int k) const
{
    // Out of range gives a null image, which FigureOverlay::hasFrame reads as no frame.
    if (k < 0 || k >= stripInfo(s).frames)
        return {};
    const QSize size = stripInfo(s).frameSize;
    // Pixel size is the logical size times the ratio; a 92-pixel height at ratio 1.3 gives 119.6,
    // rounded up to 120 rows.
    QImage f(qRound(size.width() * m_dpr), qCeil(size.height() * m_dpr), QImage::Format_ARGB32_Premultiplied);
    // The ratio lets the painting use logical coordinates and lets the overlay place the frame at
    // its logical size.
    f.setDevicePixelRatio(m_dpr);
    // The image starts uninitialised, so it is cleared to transparent before painting.
    f.fill(Qt::transparent);
    QPainter g(&f);
    g.setRenderHint(QPainter::Antialiasing);
    paintCell(g, s, k, QRect(QPoint(0, 0), size));
    return f;
}

QImage FilmStrips::paintStrip(Strip s, qreal devicePixelRatio)
{
    // The whole strip is painted into one image, each frame clipped to its own cell.
    const StripInfo info = stripInfo(s);
    const qreal dpr = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    QImage img(qCeil(info.frameSize.width() * info.frames * dpr), qCeil(info.frameSize.height() * dpr),
        QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    img.fill(Qt::transparent);
    QPainter g(&img);
    g.setRenderHint(QPainter::Antialiasing);
    for (int k = 0; k < info.frames; ++k)
        paintCell(g, s, k, frameRect(s, k));
    return img;
}

} // namespace anim
