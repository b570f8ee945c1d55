// Who talks to whom in the window: the connections between the gadget's parts, made in one place.
#pragma once

class DesktopLinks;
class GadgetAssembly;
class SearchGadget;

// Connects the parts' signals to the slots of the parts that act on them. The program calls it
// once, after making the parts and before the window's load().
void wireGadget(SearchGadget &gadget, GadgetAssembly &assembly, DesktopLinks &links);
