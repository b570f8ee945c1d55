// What every program of the suite says about itself, and where the installed package keeps its
// shared files and modules. QtCore only.
#pragma once

#include <QString>
#include <QStringList>

namespace platform {

// The suite's version, as the build names it ("0.1.0").
QString programVersion();

// The folder of the installed shared files (sounds, help page, sample data): found next to the
// running program first (<bin>/../share/trawlix, so an unpacked package works where it lies),
// then at the prefix the build was configured for. Empty when neither exists.
QString installedDataDir();

// Where the modules loaded on first use may lie, in the order to try: next to the running program
// (the build tree), <bin>/../lib/.../trawlix (an unpacked package), then the configured prefix.
QStringList installedModuleDirs();

} // namespace platform
