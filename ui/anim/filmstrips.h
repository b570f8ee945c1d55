// The walking figure's five filmstrips, drawn in code: a small dog that trots, looks around and
// waves goodbye.
#pragma once

#include "ui/anim/frameplayer.h"

#include <QImage>

namespace anim {

class FilmStrips final
{
public:
    // The strips in the pixels of a screen of that device pixel ratio; frames keep their size in
    // window pixels. Frames are painted when asked for: the figure walks only during a search,
    // and a few small frames a second cost less than keeping every strip drawn.
    explicit FilmStrips(qreal devicePixelRatio = 1.0);
    qreal devicePixelRatio() const { return m_dpr; }

    // The whole strip: frames side by side, frame k at x = width × k (window pixels); transparent
    // background.
    QImage strip(Strip s) const { return paintStrip(s, m_dpr); }
    // One frame of a strip (at the strips' ratio); a null image for a frame the strip does not have.
    QImage frame(Strip s, int k) const;
    // The cell of frame k inside the strip.
    static QRect frameRect(Strip s, int k);

    static QImage paintStrip(Strip s, qreal devicePixelRatio = 1.0);

private:
    qreal m_dpr = 1.0;
};

} // namespace anim
