// The gadget as the program puts it together: the window, its search parts and its links to the
// desktop, made in start-up order and taken down in the reverse order.
#pragma once

#include "app/searchgadget.h"

#include <memory>

class DesktopLinks;
class DialupService;
class GadgetAssembly;
class GadgetMenu;

namespace platform {
class SoundPlayer;
}

class GadgetProgram final
{
public:
    struct Options {
        SearchGadget::Environment environment = SearchGadget::Environment::fromScreens();
        // The sound sink and the connection manager; the real ones when null. Not owned.
        platform::SoundPlayer *player = nullptr;
        DialupService *dialup = nullptr;
    };

    explicit GadgetProgram(const Options &options);
    ~GadgetProgram();
    GadgetProgram(const GadgetProgram &) = delete;
    GadgetProgram &operator=(const GadgetProgram &) = delete;

    SearchGadget &gadget() { return *m_gadget; }
    GadgetAssembly &assembly() { return *m_assembly; }
    DesktopLinks &links() { return *m_links; }
    GadgetMenu &menu() { return *m_menu; }

private:
    std::unique_ptr<SearchGadget> m_gadget;
    std::unique_ptr<GadgetAssembly> m_assembly;
    std::unique_ptr<DesktopLinks> m_links;
    std::unique_ptr<GadgetMenu> m_menu;
};
