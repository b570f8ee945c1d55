// The window system's abilities, read from the platform Qt runs on.
#include "platform/windowing.h"

#include <QGuiApplication>
#include <QString>

namespace platform {

namespace {

bool onWayland()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

} // namespace

bool windowsPlaceThemselves()
{
    return !onWayland();
}

bool compositorMovesWindows()
{
    return onWayland();
}

} // namespace platform
