// Splash window: frameless, its picture only, centred on the primary screen.
#include "app/splashscreen.h"

#include "ui/artwork.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

SplashScreen::SplashScreen(QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint), m_picture(artwork::picture(QStringLiteral("splash")))
{
    setObjectName(QStringLiteral("splashScreen"));
    setWindowTitle(QStringLiteral("Trawlix"));
    setFixedSize(m_picture.size());
    // Rounded corners through a mask: cheaper to show than a translucent window.
    setMask(m_picture.mask());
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
