// Drawing of the house advertisements: small banners for Trawlix itself, drawn in code.
#pragma once

#include <QByteArray>
#include <QList>

namespace server {

struct AdArt
{
    QByteArray name; // file name under /wp-bin/ads/
    QByteArray gif;
};

// The banners, encoded as GIF images; the same bytes every time.
QList<AdArt> drawHouseAds();

} // namespace server
