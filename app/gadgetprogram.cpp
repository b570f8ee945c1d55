// The gadget's parts, made in the order the window's load expects.
#include "app/gadgetprogram.h"

#include "app/desktoplinks.h"
#include "app/gadgetassembly.h"
#include "app/gadgetmenu.h"
#include "app/gadgetwiring.h"
#include "search/searchrun.h"
#include "ui/accessibility.h"

GadgetProgram::GadgetProgram(const Options &options)
    : m_gadget(std::make_unique<SearchGadget>(options.environment))
    , m_assembly(std::make_unique<GadgetAssembly>(*m_gadget, options.player))
    , m_links(std::make_unique<DesktopLinks>(*m_gadget, options.dialup))
    , m_menu(std::make_unique<GadgetMenu>(*m_gadget, *m_links))
{
    wireGadget(*m_gadget, *m_assembly, *m_links);
    wireMenu(*m_gadget, *m_menu, *m_links);
    m_gadget->load();
    // Every part has its controls in place: Tab goes through them as the window reads.
    accessibility::orderTabChain(m_gadget.get());
}

GadgetProgram::~GadgetProgram()
{
    // The window and the run ask the links for the dial-up line: not once the links are gone.
    m_gadget->setExitHangUp(nullptr);
    m_assembly->run().setDialUp(nullptr);
    // The menu's key and its settings window lean on the links' connection manager.
    m_gadget->keys().setHandler(KeyCommand::ContextMenu, {});
    m_menu.reset();
    m_links.reset();
    m_assembly.reset();
    m_gadget.reset();
}
