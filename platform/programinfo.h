// What every program of the suite says about itself, and where the installed package keeps its
// shared files. QtCore only.
#pragma once

#include <QString>

namespace platform {

// The suite's version, as the build names it ("0.1.0").
QString programVersion();

// The folder of the installed shared files (sounds, help page, sample data): found next to the
// running program first (<bin>/../share/trawlix, so an unpacked package works where it lies),
// then at the prefix the build was configured for. Empty when neither exists.
QString installedDataDir();

} // namespace platform
