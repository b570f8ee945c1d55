// Hands an address or a file to the desktop's opener without waiting for it, and learns
// afterwards whether a program took it.
#pragma once

#include <QString>
#include <QUrl>
#include <functional>

class QObject;

namespace platform {

// Starts opening url in the program the desktop has for it; false when nothing could be started
// at all. xdg-open answers later: failed runs when it found no program for url, never after
// context is gone (no context: the answer is not waited for). Without xdg-open, Qt's own opener
// is asked and only its answer counts.
bool openInDesktop(const QUrl &url, QObject *context, std::function<void()> failed);

// What the window says when no program took url: a web page, the help page or a mail address.
QString notOpenedText(const QUrl &url);

} // namespace platform
