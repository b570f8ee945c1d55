// The house advertisements built into the server (generated at build time by trawlix-makeads).
#pragma once

#include "server/adart.h"

namespace server {

// Name and GIF bytes of every advertisement the server serves under /wp-bin/ads/.
const QList<AdArt> &houseAds();

} // namespace server
