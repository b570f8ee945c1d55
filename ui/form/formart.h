// Artwork of the search form drawn in code: the option selector mark. The type buttons wear the
// skin's LED pictures (ui/artwork.h).
#pragma once

#include <QPixmap>
#include <QSize>

namespace form {

// The small mark beside the chosen option of a group.
QPixmap selectorPicture(QSize size, qreal devicePixelRatio = 1.0);

} // namespace form
