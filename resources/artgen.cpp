// Build tool: draws the gadget's artwork once and writes each picture as a raw image file.
#include "ui/artwork.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPixmap>

#include <cstdio>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: trawlix_artgen OUTPUT_DIR\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(out.path()))
        return 1;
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
