// Artwork of the search form drawn in code: the lit type buttons and the option selector mark.
#pragma once

#include <QPixmap>
#include <QSize>

namespace form {

// Lit look of type button `index`: a glowing green LED with the button's caption, size in pixels.
QPixmap ledPicture(int index, QSize size, qreal devicePixelRatio = 1.0);

// The small mark beside the chosen option of a group.
QPixmap selectorPicture(QSize size, qreal devicePixelRatio = 1.0);

} // namespace form
