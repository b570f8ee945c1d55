// Writes the five filmstrips as PNG files, enlarged, to look at the artwork.
#include "ui/anim/filmstrips.h"

#include <QGuiApplication>
#include <QPainter>

// Takes an optional output folder (default ".") and an optional decimal zoom (default 3). Each
// sheet is twice the zoomed strip height: the strip is drawn on a dark upper half and again on a
// light lower half.
int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    const int zoom = argc > 2 ? QByteArray(argv[2]).toInt() : 3;
    const char *names[] = { "start", "loop", "look", "end", "bye" };
    anim::FilmStrips strips;
    for (int i = 0; i < 5; ++i) {
        const QImage &s = strips.strip(anim::Strip(i));
        // On a dark and a light background, with the cell borders marked.
        QImage sheet(s.width() * zoom, s.height() * zoom * 2, QImage::Format_RGB32);
        sheet.fill(QColor(0x10, 0x18, 0x14));
        QPainter p(&sheet);
        p.fillRect(0, s.height() * zoom, sheet.width(), s.height() * zoom, QColor(0xc8, 0xcc, 0xc0));
        p.drawImage(QRect(0, 0, s.width() * zoom, s.height() * zoom), s);
        p.drawImage(QRect(0, s.height() * zoom, s.width() * zoom, s.height() * zoom), s);
        p.setPen(QColor(255, 0, 0, 90));
        // Frame width of this strip; a red line is drawn at every multiple of it.
        const int w = anim::stripInfo(anim::Strip(i)).frameSize.width();
        // The loop runs up to s.width() inclusive, so the right edge also gets a line. For
        // example, a 300-wide strip of 60-wide frames gets lines at 0, 60, 120, 180, 240 and 300.
        for (int x = 0; x <= s.width(); x += w)
            p.drawLine(x * zoom, 0, x * zoom, sheet.height());
        // The painter must finish before save() so that the file holds the drawn sheet.
        p.end();
        // Files are named by position, so names[i] must follow the order of Strip(0) to Strip(4).
        sheet.save(dir + QLatin1Char('/') + QLatin1String(names[i]) + QStringLiteral(".png"));
    }
    return 0;
}
