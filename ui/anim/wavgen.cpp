// Synthesizes the gadget's eight short sounds as 16-bit PCM mono WAV files at 22050 Hz.
// Usage: trawlix_wavgen OUTPUT_FOLDER
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int Rate = 22050;
constexpr double Pi = 3.14159265358979323846;

using Samples = std::vector<double>;

Samples silence(double seconds)
{
    return Samples(static_cast<size_t>(seconds * Rate), 0.0);
}

// Deterministic noise, so every build makes the same files.
struct Noise {
    uint32_t state = 0x2545f491u;
    double next()
    {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) / double(1u << 24) * 2.0 - 1.0;
    }
};

// A tone whose pitch glides exponentially from f0 to f1, shaped by a quick attack and an
// exponential decay; `bright` adds a soft second and third partial.
void addTone(Samples &s, double start, double length, double f0, double f1, double gain, double decay,
    double bright = 0.0)
{
    const size_t first = static_cast<size_t>(start * Rate);
    const size_t n = static_cast<size_t>(length * Rate);
    double phase = 0;
    for (size_t i = 0; i < n && first + i < s.size(); ++i) {
        const double t = double(i) / Rate;
        const double f = f0 * std::pow(f1 / f0, t / length);
        phase += 2 * Pi * f / Rate;
        const double attack = std::min(1.0, t / 0.004);
        const double env = attack * std::exp(-t * decay);
        const double v = std::sin(phase) + bright * (0.35 * std::sin(2 * phase) + 0.12 * std::sin(3 * phase));
        s[first + i] += gain * env * v;
    }
}

// Noise through a band-pass whose centre glides from f0 to f1; the envelope rises for `rise`
// of the length and falls for the rest.
void addSwish(
    Samples &s, double start, double length, double f0, double f1, double gain, double rise, double q = 2.5)
{
    Noise noise;
    const size_t first = static_cast<size_t>(start * Rate);
    const size_t n = static_cast<size_t>(length * Rate);
    double low = 0, band = 0;
    for (size_t i = 0; i < n && first + i < s.size(); ++i) {
        const double x = double(i) / n;
        const double f = f0 * std::pow(f1 / f0, x);
        const double k = 2 * std::sin(Pi * f / Rate);
        // State-variable filter.
        const double high = noise.next() - low - band / q;
        band += k * high;
        low += k * band;
        const double env
            = x < rise ? std::sin(0.5 * Pi * x / rise) : std::pow(1 - (x - rise) / (1 - rise), 2.0);
        s[first + i] += gain * env * band;
    }
}

void finish(Samples &s, double peak = 0.6)
{
    double max = 0;
    for (double v : s)
        max = std::max(max, std::abs(v));
    if (max > 0)
        for (double &v : s)
            v *= peak / max;
    // Short fades at both ends, so the sound neither starts nor ends with a click.
    const size_t fade = std::min<size_t>(s.size() / 2, Rate * 3 / 1000);
    for (size_t i = 0; i < fade; ++i) {
        const double g = double(i) / fade;
        s[i] *= g;
        s[s.size() - 1 - i] *= g;
    }
}

void put16(std::string &out, uint16_t v)
{
    out.push_back(char(v & 0xff));
    out.push_back(char(v >> 8));
}

void put32(std::string &out, uint32_t v)
{
    put16(out, uint16_t(v & 0xffff));
    put16(out, uint16_t(v >> 16));
}

bool writeWav(const std::filesystem::path &path, const Samples &s)
{
    const uint32_t dataBytes = uint32_t(s.size() * 2);
    std::string out;
    out.reserve(44 + dataBytes);
    out += "RIFF";
    put32(out, 36 + dataBytes);
    out += "WAVE";
    out += "fmt ";
    put32(out, 16);
    put16(out, 1); // PCM
    put16(out, 1); // mono
    put32(out, Rate);
    put32(out, Rate * 2);
    put16(out, 2);
    put16(out, 16);
    out += "data";
    put32(out, dataBytes);
    for (double v : s) {
        const long q = std::lround(std::clamp(v, -1.0, 1.0) * 32767.0);
        put16(out, uint16_t(int16_t(q)));
    }
    // Written beside the target and renamed, so a build never leaves half a file behind.
    const std::filesystem::path tmp = path.string() + ".tmp";
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        if (!f.write(out.data(), std::streamsize(out.size())))
            return false;
    }
    std::error_code ec;
    std::filesystem::rename(tmp, path, ec);
    return !ec;
}

// A search starts: a rising whoosh that ends on a bright upward chirp.
Samples startSound()
{
    Samples s = silence(0.42);
    addSwish(s, 0.0, 0.36, 250, 3200, 1.0, 0.7, 3.0);
    addTone(s, 0.22, 0.2, 520, 1040, 0.45, 14, 0.6);
    finish(s);
    return s;
}

// A search is cancelled: a falling drop.
Samples cancelSound()
{
    Samples s = silence(0.32);
    addTone(s, 0.0, 0.32, 900, 180, 1.0, 7, 0.5);
    addSwish(s, 0.0, 0.12, 1800, 500, 0.25, 0.2);
    finish(s);
    return s;
}

// New: a quick two-note pop.
Samples newSound()
{
    Samples s = silence(0.22);
    addTone(s, 0.0, 0.09, 660, 700, 0.9, 30, 0.8);
    addTone(s, 0.08, 0.14, 990, 1040, 0.9, 24, 0.8);
    finish(s);
    return s;
}

// Open: a rising three-note bell arpeggio.
Samples openSound()
{
    Samples s = silence(0.3);
    addTone(s, 0.0, 0.2, 523.25, 523.25, 0.8, 16, 1.0);
    addTone(s, 0.06, 0.2, 659.25, 659.25, 0.8, 16, 1.0);
    addTone(s, 0.12, 0.18, 783.99, 783.99, 0.9, 14, 1.0);
    finish(s);
    return s;
}

// Save: a settled two-note confirmation, fifth then octave.
Samples saveSound()
{
    Samples s = silence(0.34);
    addTone(s, 0.0, 0.14, 783.99, 783.99, 0.8, 18, 0.9);
    addTone(s, 0.1, 0.24, 1046.5, 1046.5, 1.0, 11, 0.9);
    finish(s);
    return s;
}

// Delete: a short crumple with a low thump under it.
Samples deleteSound()
{
    Samples s = silence(0.28);
    addSwish(s, 0.0, 0.2, 2400, 600, 1.0, 0.1, 1.2);
    addTone(s, 0.02, 0.24, 300, 90, 0.9, 14, 0.3);
    finish(s);
    return s;
}

// The lit type button changes: a short blip.
Samples ledSound()
{
    Samples s = silence(0.09);
    addTone(s, 0.0, 0.09, 1320, 1400, 1.0, 45, 0.4);
    finish(s, 0.5);
    return s;
}

// The panel sweep: a soft falling swish.
Samples loopSound()
{
    Samples s = silence(0.17);
    addSwish(s, 0.0, 0.17, 3500, 900, 1.0, 0.35, 2.0);
    finish(s, 0.45);
    return s;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path dir(argv[1]);
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    struct Sound {
        const char *name;
        Samples (*make)();
    };
    const Sound sounds[] = {
        { "FGStart.wav", startSound },
        { "FGCancel.wav", cancelSound },
        { "FGNew.wav", newSound },
        { "FGOpen.wav", openSound },
        { "FGSave.wav", saveSound },
        { "FGDelete.wav", deleteSound },
        { "FGSearchLEDs.wav", ledSound },
        { "FGLoop.wav", loopSound },
    };
    for (const Sound &snd : sounds) {
        if (!writeWav(dir / snd.name, snd.make())) {
            std::fprintf(stderr, "wavgen: cannot write %s\n", (dir / snd.name).string().c_str());
            return 1;
        }
    }
    return 0;
}
