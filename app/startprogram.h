// Program entry: one copy per user, splash, then the gadget window until it exits.
#pragma once

// Returns the process exit code.
int startProgram(int argc, char *argv[]);
