// Who talks to whom in the window: the connections between the gadget's parts, made in one place.
#pragma once

class DesktopLinks;
class GadgetAssembly;
class GadgetMenu;
class SearchGadget;

// Connects the parts' signals to the slots of the parts that act on them. The program calls it
// once, after making the parts and before the window's load().
void wireGadget(SearchGadget &gadget, GadgetAssembly &assembly, DesktopLinks &links);

// Connects the window's menu: its entries, the keys that open it, the settings window and the
// settings line another start sends.
void wireMenu(SearchGadget &gadget, GadgetMenu &menu, DesktopLinks &links);
