// Where every control of the window sits: the design table in twips, the compact variant for
// small screens and the rescaling for displays that are not 15 twips per pixel.
#pragma once

#include "ui/gadgetstate.h"

#include <QHash>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <vector>

enum class LayoutKind {
    Image,        // image area without a picture of its own: scaled like any control
    PictureImage, // image holding a picture: keeps the picture's size
    PictureBox,   // container
    Label,
    TextBox,
    Grid,
    Shape,
    Anchor, // invisible place-holder other parts read positions from
};

struct DesignEntry {
    QString name;
    QString parent; // empty: the window itself
    LayoutKind kind;
    QRect twips;    // Left, Top, Width, Height at 15 twips per pixel
};

class GadgetLayout final
{
public:
    GadgetLayout(QWidget *window, GadgetState &state);

    // The design positions of every control of the window.
    static const std::vector<DesignEntry> &designTable();

    // Takes the window's controls, each under the design entry of its name, creates the
    // invisible anchors and places everything; controls made later can be added with bind().
    void bindControls(const QList<QWidget *> &controls);
    void bind(const QString &name, QWidget *widget);
    void placeAll();

    // Screens at most 480 pixels high: the bottom of the window moves up 90 pixels.
    void applyCompactLayout();
    // Keeps every control on its design pixel when twipsPerPixel is not 15.
    void rescaleLayout();

    QRect twipsRect(const QString &name) const;
    QRect pixelRect(const QString &name) const;
    QWidget *widget(const QString &name) const;

private:
    struct Entry {
        DesignEntry design;
        QRect twips;
        QPointer<QWidget> widget;
    };
    Entry *find(const QString &name);
    void place(Entry &e);
    void moveUp(const QString &name, int pixels);
    void shorten(const QString &name, int pixels);

    QWidget *m_window;
    GadgetState &m_state;
    std::vector<Entry> m_entries;
    QHash<QString, std::size_t> m_index;
};
