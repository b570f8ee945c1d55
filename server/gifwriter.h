// A small GIF89a encoder (one frame, global palette, LZW), QtCore only.
#pragma once

#include <QByteArray>
#include <QList>

namespace server {

// pixels: width × height palette indices, row by row. palette: 0xRRGGBB, 1 to 256 colours.
// Returns an empty array for inconsistent input.
QByteArray encodeGif(int width, int height, const QList<quint32> &palette, const QByteArray &pixels);

} // namespace server
