// What the tests against the mock NetworkManager set up alike: the private bus for the whole test
// program, and for each test a fresh mock with the profiles they dial and the program's
// NetworkManager service on the mock's bus.
#pragma once

#include "dialup/networkmanagerdialup.h"
#include "mocknetworkmanager.h"

#include <QString>
#include <QStringList>
#include <QTest>
#include <memory>

class MockDialup
{
public:
    // For initTestCase: without the bus no test of the program can run.
    static void startBus()
    {
        QString error;
        QVERIFY2(MockNetworkManager::startBus(&error), qPrintable(error));
    }
    // For cleanupTestCase.
    static void stopBus() { MockNetworkManager::stopBus(); }

    // Starts the mock with the profiles in first, then "Nimbra Net" (PPPoE) and "Office LAN"
    // (ethernet), and a service on its bus; false with error where a step failed.
    bool start(QString *error, const QStringList &first = {})
    {
        mock = std::make_unique<MockNetworkManager>();
        if (!mock->start(error))
            return false;
        for (const QString &id : first) {
            if (addProfile(id, QStringLiteral("pppoe"), error).isEmpty())
                return false;
        }
        profile = addProfile(QStringLiteral("Nimbra Net"), QStringLiteral("pppoe"), error);
        if (profile.isEmpty())
            return false;
        office = addProfile(QStringLiteral("Office LAN"), QStringLiteral("802-3-ethernet"), error);
        if (office.isEmpty())
            return false;
        service = std::make_unique<NetworkManagerDialup>(MockNetworkManager::bus());
        return true;
    }

    // The service first, so that it never sees its NetworkManager go away.
    void stop()
    {
        service.reset();
        mock.reset();
    }

    std::unique_ptr<MockNetworkManager> mock;
    std::unique_ptr<NetworkManagerDialup> service;
    QString profile; // of "Nimbra Net"
    QString office; // of "Office LAN"

private:
    QString addProfile(const QString &id, const QString &type, QString *error)
    {
        const QString path = mock->addProfile(id, type);
        if (path.isEmpty())
            *error = QStringLiteral("the mock did not add the profile \"%1\"").arg(id);
        return path;
    }
};
