// GIF89a encoding with variable-width LZW codes packed least significant bit first.
#include "server/gifwriter.h"

#include <vector>

namespace server {

namespace {

// Collects variable-width codes into bytes, least significant bit first, and cuts those bytes into
// GIF data sub-blocks of at most 255 bytes, each led by its length byte, all appended to the
// referenced output array.
class BitPacker
{
public:
    explicit BitPacker(QByteArray &out) : m_out(out) {}

    // Between calls at most 7 bits stay pending, so a code of up to 12 bits fits the 32-bit
    // accumulator. Example: put(4, 3) then put(1, 3) leave m_acc at 12 with 6 bits pending, and no
    // byte is written yet.
    void put(int code, int bits)
    {
        m_acc |= quint32(code) << m_nbits;
        m_nbits += bits;
        while (m_nbits >= 8) {
            byte(char(m_acc & 0xff));
            m_acc >>= 8;
            m_nbits -= 8;
        }
    }

    // Pending bits are padded with zeros to one last byte, and the zero-length block then ends the
    // image data, so nothing may be put after this call.
    void finish()
    {
        if (m_nbits > 0)
            byte(char(m_acc & 0xff));
        m_acc = 0;
        m_nbits = 0;
        flushBlock();
        m_out += char(0); // block terminator
    }

private:
    void byte(char b)
    {
        m_block += b;
        if (m_block.size() == 255)
            flushBlock();
    }
    // An empty block is never written, because a zero length byte would read as the terminator.
    void flushBlock()
    {
        if (m_block.isEmpty())
            return;
        m_out += char(m_block.size());
        m_out += m_block;
        m_block.clear();
    }

    QByteArray &m_out;
    QByteArray m_block;
    quint32 m_acc = 0;
    int m_nbits = 0;
};

// GIF stores its 16-bit numbers little endian.
void le16(QByteArray &out, int v)
{
    out += char(v & 0xff);
    out += char((v >> 8) & 0xff);
}

} // namespace

QByteArray encodeGif(int width, int height, const QList<quint32> &palette, const QByteArray &pixels)
{
    if (width <= 0 || height <= 0 || width > 65535 || height > 65535 || palette.isEmpty() || palette.size() > 256
        || pixels.size() != qsizetype(width) * height)
        return {};
    // Each index must name a palette entry, so with a 5-colour palette any byte of 5 or above
    // rejects the image.
    for (char p : pixels)
        if (quint8(p) >= palette.size())
            return {};

    // The smallest power of two holding the palette, with at least one bit. For 5 colours,
    // tableBits is 3, the table has 8 entries and the flags byte is 0x80 | 2<<4 | 2. Entries past
    // the palette are written as 0.
    int tableBits = 1;
    while ((1 << tableBits) < palette.size())
        ++tableBits;

    QByteArray out("GIF89a");
    le16(out, width);
    le16(out, height);
    out += char(0x80 | ((tableBits - 1) << 4) | (tableBits - 1)); // global table, its size
    out += char(0); // background colour index
    out += char(0); // pixel aspect ratio
    for (int i = 0; i < (1 << tableBits); ++i) {
        const quint32 c = i < palette.size() ? palette.at(i) : 0;
        out += char((c >> 16) & 0xff);
        out += char((c >> 8) & 0xff);
        out += char(c & 0xff);
    }
    out += char(0x2c); // image descriptor
    le16(out, 0);
    le16(out, 0);
    le16(out, width);
    le16(out, height);
    out += char(0); // no local table, not interlaced

    // LZW needs a minimum code size of at least 2, so images of up to 4 colours still start with
    // 3-bit codes, with clear code 4 and end code 5.
    const int minCodeSize = tableBits < 2 ? 2 : tableBits;
    out += char(minCodeSize);
    const int clearCode = 1 << minCodeSize;
    const int endCode = clearCode + 1;

    // Dictionary: (prefix code, next index) → code, -1 when absent.
    std::vector<qint16> table(4096 * 256, -1);
    BitPacker bits(out);
    int codeSize = minCodeSize + 1;
    int nextCode = endCode + 1;
    bits.put(clearCode, codeSize);

    // The checks above leave pixels non-empty, so its first index starts the current string.
    int prefix = quint8(pixels.at(0));
    for (qsizetype i = 1; i < pixels.size(); ++i) {
        const int k = quint8(pixels.at(i));
        // Prefix codes stay below 4095 and indices below 256, so each (prefix, index) pair has its
        // own slot in the flat table.
        const qint16 found = table[size_t(prefix) * 256 + size_t(k)];
        if (found >= 0) {
            prefix = found;
            continue;
        }
        // The string extended by k is new: the known prefix is written, the extended string takes
        // the next code, and k starts the next string.
        bits.put(prefix, codeSize);
        table[size_t(prefix) * 256 + size_t(k)] = qint16(nextCode);
        // The width grows once an assigned code reaches 1 << codeSize. With 3-bit codes, assigning
        // code 8 moves the encoder to 4 bits.
        if (nextCode >= (1 << codeSize))
            ++codeSize;
        ++nextCode;
        if (nextCode == 4095) {
            // Full dictionary: start again so that codes never exceed 12 bits.
            bits.put(clearCode, codeSize);
            std::fill(table.begin(), table.end(), qint16(-1));
            codeSize = minCodeSize + 1;
            nextCode = endCode + 1;
        }
        prefix = k;
    }
    // The code of the last string, then the end code, are written at the current width.
    bits.put(prefix, codeSize);
    bits.put(endCode, codeSize);
    bits.finish();

    out += char(0x3b); // trailer
    return out;
}

} // namespace server
