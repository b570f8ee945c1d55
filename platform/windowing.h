// What the desktop's window system lets a program do with its own top-level windows.
#pragma once

namespace platform {

// True where a program places its windows itself and learns where they are (X11, Windows). A
// Wayland compositor places every window and never tells the program where it put it.
bool windowsPlaceThemselves();

// True where a window is moved by handing the pointer to the compositor (QWindow::startSystemMove)
// rather than by the program moving it.
bool compositorMovesWindows();

} // namespace platform
