// The gadget's parts, made in the order the window's load expects.
#include "app/gadgetprogram.h"

#include "app/desktoplinks.h"
#include "app/gadgetassembly.h"

GadgetProgram::GadgetProgram(const Options &options)
    : m_gadget(std::make_unique<SearchGadget>(options.environment))
    , m_assembly(std::make_unique<GadgetAssembly>(*m_gadget, options.player))
    , m_links(std::make_unique<DesktopLinks>(*m_gadget, *m_assembly, options.dialup))
{
    m_gadget->load();
}

GadgetProgram::~GadgetProgram()
{
    m_links.reset();
    m_assembly.reset();
    m_gadget.reset();
}
