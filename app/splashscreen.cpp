// Splash window: frameless, its picture only, centred on the primary screen.
#include "app/splashscreen.h"

#include "platform/windowing.h"
#include "ui/artwork.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

SplashScreen::SplashScreen(QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
    , m_picture(artwork::picture(QStringLiteral("splash"), devicePixelRatioF()))
{
    setObjectName(QStringLiteral("splashScreen"));
    setWindowTitle(QStringLiteral("Trawlix"));
    setFixedSize(artwork::kSplashSize);
    // Rounded corners through a mask: cheaper to show than a translucent window. The mask is in
    // window pixels, whatever the density of the picture.
    setMask(artwork::picture(QStringLiteral("splash")).mask());
    // Where a mask only limits input (Wayland), the corners must be transparent pixels.
    if (!platform::windowsPlaceThemselves())
        setAttribute(Qt::WA_TranslucentBackground);
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect s = screen->geometry();
        move(s.x() + s.width() / 2 - width() / 2, s.y() + s.height() / 2 - height() / 2);
    }
}

void SplashScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.drawPixmap(0, 0, m_picture);
}
