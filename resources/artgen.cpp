// Build tool: draws the gadget's artwork once and writes each picture as a raw image file, or,
// with --icons, the program's icon into a hicolor icon theme folder (PNG sizes and SVG).
#include "ui/artwork.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QSvgGenerator>
#include <cstdio>

namespace {

// The sizes desktops ask of a hicolor theme, 16 to 256 pixels.
constexpr int kIconSizes[] = { 16, 22, 24, 32, 48, 64, 128, 256 };

// Returns the exit status: 0 once every PNG size and the SVG are written, 1 at the first failure,
// after which no later size is tried.
int writeIcons(const QDir &theme)
{
    for (const int size : kIconSizes) {
        const QString folder = theme.filePath(QStringLiteral("%1x%1/apps").arg(size));
        if (!QDir().mkpath(folder)
            || !artwork::renderAppIcon(size).save(folder + QStringLiteral("/trawlix.png"))) {
            std::fprintf(stderr, "trawlix_artgen: cannot write the %d px icon\n", size);
            return 1;
        }
    }
    const QString scalable = theme.filePath(QStringLiteral("scalable/apps"));
    if (!QDir().mkpath(scalable))
        return 1;
    QSvgGenerator svg;
    svg.setFileName(scalable + QStringLiteral("/trawlix.svg"));
    // The SVG is drawn at 256, the largest PNG size, with a view box of the same extent, so each
    // unit of the drawing maps to one unit of the image.
    svg.setSize(QSize(256, 256));
    svg.setViewBox(QRect(0, 0, 256, 256));
    svg.setTitle(QStringLiteral("Trawlix"));
    svg.setDescription(QStringLiteral("The Trawlix search gadget"));
    QPainter p;
    if (!p.begin(&svg)) {
        std::fprintf(stderr, "trawlix_artgen: cannot write the scalable icon\n");
        return 1;
    }
    artwork::paintAppIcon(p, 256);
    p.end();
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    // "--icons" is recognised only as the first of exactly two arguments; a single argument is
    // always taken as the output folder, and any other count prints usage and exits with 2.
    const bool icons = argc == 3 && QByteArrayView(argv[1]) == "--icons";
    if (argc != 2 && !icons) {
        std::fprintf(stderr, "usage: trawlix_artgen OUTPUT_DIR\n       trawlix_artgen --icons THEME_DIR\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[icons ? 2 : 1]));
    if (!QDir().mkpath(out.path()))
        return 1;
    if (icons)
        return writeIcons(out);
    // Each picture is written to NAME.argb in the output folder; a null pixmap or a write of no
    // bytes stops the run with status 1 and leaves files already written in place.
    for (const QString &name : artwork::pictureNames()) {
        const QPixmap pm = artwork::renderPicture(name);
        QFile file(out.filePath(name + QStringLiteral(".argb")));
        if (pm.isNull() || !file.open(QIODevice::WriteOnly)
            || file.write(artwork::encodeRawPicture(pm.toImage())) <= 0) {
            std::fprintf(stderr, "trawlix_artgen: cannot write %s\n", qPrintable(name));
            return 1;
        }
    }
    return 0;
}
