// The walking figure's five filmstrips, drawn in code: a small dog that trots, looks around and
// waves goodbye.
#pragma once

#include "ui/anim/frameplayer.h"

#include <QImage>
#include <array>

namespace anim {

class FilmStrips final
{
public:
    FilmStrips();

    // The whole strip: frames side by side, frame k at x = width × k; transparent background.
    const QImage &strip(Strip s) const { return m_strips[index(s)]; }
    // One frame of a strip; a null image for a frame the strip does not have.
    QImage frame(Strip s, int k) const;
    // The cell of frame k inside the strip.
    static QRect frameRect(Strip s, int k);

    // Draws one strip afresh (what the constructor keeps).
    static QImage paintStrip(Strip s);

private:
    static constexpr int index(Strip s) { return static_cast<int>(s); }
    std::array<QImage, 5> m_strips;
};

} // namespace anim
