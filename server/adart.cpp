// House advertisement banners drawn on an indexed canvas with a built-in 5×7 font.
#include "server/adart.h"

#include "server/gifwriter.h"

#include <cmath>

namespace server {

namespace {

// Narrow enough for the gadget's results column, so the whole banner shows.
constexpr int kWidth = 400;
// Sixty rows hold the three-row accent bars at top and bottom, the lens, and two text lines at
// scale 2 (14 rows each) starting at y 12 and 32.
constexpr int kHeight = 60;

// Each pixel holds one of these values, and each value indexes kPalette in the same order, so the
// two lists must stay in step; Navy is 0 and fills a new canvas.
enum Colour : char { Navy, Sky, Yellow, White, Teal, Shadow };
const QList<quint32> kPalette = {0x10245a, 0x3a78c8, 0xffd23c, 0xffffff, 0x2ab3a6, 0x081430};

struct Glyph
{
    char c;
    // Seven rows of five bits each, top row first; bit 0x10 is the leftmost column.
    unsigned char rows[7];
};

// Classic 5×7 capitals, one bit per column, most significant of five bits on the left.
const Glyph kFont[] = {
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}}, {'D', {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}}, {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}}, {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}}, {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}}, {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}}, {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}}, {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}}, {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}}, {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04}}, {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    {'!', {0x04, 0x04, 0x04, 0x04, 0x04, 0x00, 0x04}}, {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
    {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}}, {',', {0x00, 0x00, 0x00, 0x00, 0x0C, 0x04, 0x08}},
};

class Canvas
{
public:
    Canvas() : m_pixels(kWidth * kHeight, Navy) {}

    // Pixels outside the 400×60 canvas are dropped rather than written, so glyphs, rectangles and
    // the lens may run past an edge.
    void set(int x, int y, char c)
    {
        if (x >= 0 && y >= 0 && x < kWidth && y < kHeight)
            m_pixels[y * kWidth + x] = c;
    }
    void rect(int x, int y, int w, int h, char c)
    {
        for (int j = y; j < y + h; ++j)
            for (int i = x; i < x + w; ++i)
                set(i, j, c);
    }
    // Text in capitals at the given scale; returns the x after the last glyph.
    int text(int x, int y, const char *s, int scale, char c)
    {
        // A character missing from kFont, such as a space or a lower-case letter, draws nothing
        // but still advances the pen, so a space is a blank cell 6×scale pixels wide.
        for (; *s; ++s) {
            const Glyph *g = nullptr;
            for (const Glyph &f : kFont)
                if (f.c == *s)
                    g = &f;
            if (g) {
                for (int row = 0; row < 7; ++row)
                    for (int col = 0; col < 5; ++col)
                        if (g->rows[row] & (0x10 >> col))
                            rect(x + col * scale, y + row * scale, scale, scale, c);
            }
            // Five columns of ink plus one column of spacing: at scale 3 each letter takes 18
            // pixels.
            x += 6 * scale;
        }
        return x;
    }
    // The magnifying glass of the logo: a ring and a handle.
    void lens(int cx, int cy, int r)
    {
        // Scans the square around the centre, with two pixels to spare beyond the ring's outer
        // edge.
        for (int y = cy - r - 2; y <= cy + r + 2; ++y)
            for (int x = cx - r - 2; x <= cx + r + 2; ++x) {
                const double d = std::hypot(x - cx, y - cy);
                // With r = 15 the white ring covers distances 12.5 to 16.5 from the centre, and
                // everything nearer is filled with sky blue.
                if (d <= r + 1.5 && d >= r - 2.5)
                    set(x, y, White);
                else if (d < r - 2.5)
                    set(x, y, Sky);
            }
        // The handle is r overlapping 4×4 squares, each one pixel down and right of the last,
        // starting at (cx + r/2, cy + r/2); for the banner's lens that runs from (37, 33) to (51,
        // 47), drawn over the ring.
        for (int t = 0; t < r; ++t)
            rect(cx + r / 2 + t, cy + r / 2 + t, 4, 4, Yellow);
    }
    const QByteArray &pixels() const { return m_pixels; }

private:
    QByteArray m_pixels;
};

QByteArray banner(const char *line1, const char *line2, char accent)
{
    Canvas c;
    c.rect(0, 0, kWidth, 3, accent);
    c.rect(0, kHeight - 3, kWidth, 3, accent);
    c.lens(30, 26, 15);
    // The shadow sits two pixels right of and below the title, so the yellow text drawn next
    // covers all of it but that offset edge.
    c.text(64, 11, "TRAWLIX", 3, Shadow); // drop shadow first
    // Here after = 62 + 7 × 18 = 188, so both lines start at 196; at scale 2 a 16-character line
    // such as "MACHINE OFFLINE." ends at 196 + 16 × 12 = 388, inside the 400-pixel width.
    const int after = c.text(62, 9, "TRAWLIX", 3, Yellow);
    c.text(after + 8, 12, line1, 2, White);
    c.text(after + 8, 32, line2, 2, accent);
    // The index array, one byte per pixel row by row, goes to encodeGif with the six-colour
    // palette.
    return encodeGif(kWidth, kHeight, kPalette, c.pixels());
}

} // namespace

// Each call draws all three banners again; the order and file names here fix which banner is
// served under which name.
QList<AdArt> drawHouseAds()
{
    return {
        {"trawlix-1.gif", banner("SEARCH YOUR OWN", "MACHINE OFFLINE.", Teal)},
        {"trawlix-2.gif", banner("REAL RESULTS", "FROM APT LISTS.", Yellow)},
        {"trawlix-3.gif", banner("NEWS, PEOPLE,", "SOFTWARE. LOCAL.", Sky)},
    };
}

} // namespace server
