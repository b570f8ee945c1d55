// Every settings read and write of the window, in one place: install folder, dial-up hang-up
// choice, server base and the window position.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <memory>

class MoxabelRegistry;

class GadgetSettings final
{
public:
    explicit GadgetSettings(int twipsPerPixel);
    ~GadgetSettings();

    // The window's store, opened on first use and kept until close().
    MoxabelRegistry &fRegistry();
    // Flushes and closes the store; the next use opens it again.
    void close();

    // The folder "Machine"/"InstallDir" leads to (the per-user default when it is absent), or an
    // empty string when it names no usable folder.
    QString readInstallDir();
    // "Internet"/"autoDisconnectFetch" is not 0.
    bool autoDisconnectFetch();
    // "Internet"/"UseAutoConnect" is not 0; "Internet"/"ConnectScript", the entry to dial.
    bool useAutoConnect();
    QString connectScript();
    QString serverBase(const QString &fPathToDog);

    // Positions in twips. The stored position must keep 100 pixels on the desktop (all
    // screens); a lost one is centred on the primary screen.
    QPoint readLocation(QSize windowTwips, QRect desktopTwips, QRect primaryTwips);
    void saveLocation(QPoint topLeftTwips);

private:
    int m_twipsPerPixel;
    std::unique_ptr<MoxabelRegistry> m_registry;
};
