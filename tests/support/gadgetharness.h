// The whole gadget as the program builds it, offscreen, against a loopback search server of the
// test, for tests that prove what a user sees.
#pragma once

#include "app/gadgetprogram.h"
#include "platform/sound.h"
#include "support/gadgettestenv.h"
#include "support/loopbackserver.h"

#include <QObject>
#include <QStringList>

#include <memory>

class DesktopLinks;
class DialupService;
class GadgetAssembly;
class GadgetMenu;
class SearchGadget;

class GadgetHarness final : public QObject
{
    Q_OBJECT
public:
    // Makes the user and the listening server; the gadget comes with start().
    GadgetHarness();
    ~GadgetHarness() override;

    GadgetTestEnv &env() { return *m_env; }
    LoopbackServer &server() { return m_server; }
    platform::RecordingSoundPlayer &player() { return m_player; }

    // Builds, shows and activates the gadget. twipsPerPixel: the display's; dialup: the
    // connection manager (the real one on the system bus when null).
    void start(int twipsPerPixel = 15, DialupService *dialup = nullptr);
    void turnSoundsOn() const;
    bool started() const { return m_program != nullptr; }

    SearchGadget &gadget() { return m_program->gadget(); }
    GadgetAssembly &assembly() { return m_program->assembly(); }
    DesktopLinks &links() { return m_program->links(); }
    GadgetMenu &menu() { return m_program->menu(); }

    // A control by object name; fails the test (and returns null) when there is none.
    template <typename T = QWidget> T *child(const QString &name)
    {
        T *w = gadget().findChild<T *>(name);
        if (!w)
            qWarning("no control %s", qPrintable(name));
        return w;
    }

    // The search answers with page ("@PORT@" becomes the server's port) and an advertisement
    // request with the fixture picture, or with its first bytes and no close when holdAd.
    void servePage(const QByteArray &page, bool holdAd = false);
    static QByteArray fixture(const QString &relative);

    void selectType(int type);
    // Types into a field of the current type and presses Enter there.
    void typeAndEnter(const QString &field, const QString &text);
    // Starts a search and waits until the run has ended; false when it did not end in time.
    bool searchFor(const QString &field, const QString &text, int timeoutMs = 5000);

    QString startLook();
    QString tipText();
    QString message(); // the message strip's text
    QString resultsFile(const QString &name) const; // below Searches/results/
    // Every tip text the line showed, without repeats in a row.
    QStringList tipsShown;

private:
    std::unique_ptr<GadgetTestEnv> m_env;
    LoopbackServer m_server;
    platform::RecordingSoundPlayer m_player;
    std::unique_ptr<GadgetProgram> m_program;
};
