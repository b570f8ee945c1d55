// The window's settings calls over the settings store and the mirror lookup.
#include "app/gadgetsettings.h"

#include "search/mirror.h"
#include "settings/moxabelregistry.h"
#include "settings/userinstallation.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace {
// The key under which the window position is both read and saved.
const QString kFormName = QStringLiteral("searchGadget");
}

GadgetSettings::GadgetSettings(int twipsPerPixel) : m_twipsPerPixel(twipsPerPixel) {}

GadgetSettings::~GadgetSettings() = default;

MoxabelRegistry &GadgetSettings::fRegistry()
{
    // The store opens lazily with the scale given at construction, and it opens again after
    // close(). Its messages appear as parentless information boxes.
    if (!m_registry) {
        m_registry = std::make_unique<MoxabelRegistry>(
            MoxabelRegistry::Locations::fromSystem(m_twipsPerPixel), [](const QString &text) {
                QMessageBox::information(nullptr, QCoreApplication::applicationName(), text);
            });
    }
    return *m_registry;
}

void GadgetSettings::close()
{
    m_registry.reset();
}

QString GadgetSettings::readInstallDir()
{
    // The same reading as the first start's, so the window uses the folder that start laid out.
    return readInstallFolder(fRegistry()).path;
}

bool GadgetSettings::autoDisconnectFetch()
{
    // The value starts at 0, so if the read leaves it untouched the answer is false.
    qint32 value = 0;
    fRegistry().ReadLong(QStringLiteral("Internet"), QStringLiteral("autoDisconnectFetch"), value);
    return value != 0;
}

bool GadgetSettings::useAutoConnect()
{
    qint32 value = 0;
    fRegistry().ReadLong(QStringLiteral("Internet"), QStringLiteral("UseAutoConnect"), value);
    return value != 0;
}

QString GadgetSettings::connectScript()
{
    const auto value
        = fRegistry().readStringValue(QStringLiteral("Internet"), QStringLiteral("ConnectScript"));
    // An absent value gives an empty string. Stored bytes are decoded in the local 8-bit encoding.
    return value ? QString::fromLocal8Bit(*value) : QString();
}

QString GadgetSettings::serverBase(const QString &fPathToDog)
{
    return mirrorBaseUrl(fRegistry(), fPathToDog);
}

QPoint GadgetSettings::readLocation(QSize windowTwips, QRect desktopTwips, QRect primaryTwips)
{
    return fRegistry().ReadLocation(kFormName, windowTwips, desktopTwips, std::nullopt, std::nullopt,
                                    primaryTwips);
}

void GadgetSettings::saveLocation(QPoint topLeftTwips)
{
    fRegistry().SaveLocation(kFormName, topLeftTwips);
}
