// Hands a web address or a local file to the program the desktop has chosen for it, through
// xdg-open, and tells whether that worked: xdg-open that cannot start, or that ends with an error
// (no program set up, or the program failed), is a failure the window can put into words.
#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

namespace platform {

class DesktopOpener final : public QObject
{
    Q_OBJECT
public:
    explicit DesktopOpener(QObject *parent = nullptr);

    // The program that passes an address on; "xdg-open", found on PATH, unless told otherwise.
    void setProgram(const QString &program) { m_program = program; }

    // Returns at once; opened() or failed() follows from the event loop. A program the desktop
    // keeps running in the foreground gives neither until it ends.
    void open(const QUrl &url);

signals:
    void opened(const QUrl &url);
    void failed(const QUrl &url);

private:
    QString m_program = QStringLiteral("xdg-open");
};

} // namespace platform
