// Design positions of the window's controls and the moves of the compact and rescaled layouts.
#include "ui/layout.h"

#include "search/searchtype.h"
#include "ui/twips.h"

namespace {

// Builds one design row from Latin-1 names and a rectangle in design twips; an empty parent string
// means the control sits on the window itself, and a named parent means the rectangle is relative
// to that parent.
DesignEntry e(const char *name, const char *parent, LayoutKind kind, int l, int t, int w, int h)
{
    return {QString::fromLatin1(name), QString::fromLatin1(parent), kind, QRect(l, t, w, h)};
}

// The type buttons sit where the search type table places them.
std::vector<DesignEntry> withTypeButtons(std::vector<DesignEntry> table)
{
    // Rows of the search type table without a type button are skipped; each other row adds an
    // Image entry named btnSearchFor plus the type's index, with its left and top from the row and
    // the shared button width and height, so the layout places those buttons like any named
    // control.
    for (const SearchTypeRow &row : kSearchTypes) {
        if (!hasTypeButton(row.type))
            continue;
        table.push_back({ QStringLiteral("btnSearchFor%1").arg(searchTypeIndex(row.type)), QString(),
            LayoutKind::Image, QRect(row.buttonLeft, row.buttonTop, kTypeButtonWidth, kTypeButtonHeight) });
    }
    return table;
}

} // namespace

const std::vector<DesignEntry> &GadgetLayout::designTable()
{
    using K = LayoutKind;
    // Built once, on the first call, as a function-local static; every GadgetLayout reads the same
    // copy, and the type buttons come after the fixed rows. Children's coordinates are relative to
    // their parent: screenOK at 3330, 525 lies inside chooseBox, not on the window.
    static const std::vector<DesignEntry> table = withTypeButtons({
        e("windowBottom", "", K::PictureImage, 0, 6720, 8100, 1560),
        e("stripeHider", "", K::PictureBox, 2910, 150, 2700, 240),
        e("bluescreenAnchor", "", K::Anchor, 660, 1215, 6660, 1185),
        e("startAnchor", "", K::Anchor, 5580, 4905, 1815, 1380),
        e("endAnchor", "", K::Anchor, 645, 4905, 1815, 1380),
        e("animAnchor", "", K::Anchor, 5400, 4680, 1950, 1830),

        e("resultsHeader", "", K::PictureBox, 570, 2700, 6840, 330),
        e("enginLink", "resultsHeader", K::Image, 45, 30, 1200, 270),
        e("headerLabel", "resultsHeader", K::Label, 1335, 45, 5400, 240),
        e("results", "", K::Grid, 630, 3045, 6705, 3645),
        e("badResults", "", K::PictureBox, 630, 3045, 6705, 3855),
        e("resultsFooter", "", K::PictureBox, 570, 6690, 6825, 300),
        e("tickerMember", "resultsFooter", K::Label, 135, 15, 6555, 255),

        e("chooseBox", "", K::PictureBox, 1725, 3300, 4350, 2925),
        e("Shape1", "chooseBox", K::Shape, 0, 0, 4350, 2925),
        e("chooseDialogCaption", "chooseBox", K::Label, 150, 90, 4050, 255),
        e("Shape2", "chooseBox", K::Shape, 135, 405, 3030, 2385),
        e("fileList", "chooseBox", K::Grid, 165, 435, 2970, 2325),
        e("Shape3", "chooseBox", K::Shape, 3270, 405, 945, 2385),
        e("screenOK", "chooseBox", K::Image, 3330, 525, 825, 330),
        e("screenOKlbl", "chooseBox", K::Label, 3330, 570, 825, 240),
        e("screenCancel", "chooseBox", K::Image, 3330, 990, 825, 330),
        e("screenCancelLbl", "chooseBox", K::Label, 3330, 1035, 825, 240),

        e("saveBox", "", K::PictureBox, 1680, 4110, 4440, 1470),
        e("Label4", "saveBox", K::Label, 180, 120, 4080, 255),
        e("findName", "saveBox", K::TextBox, 180, 435, 4080, 345),
        e("screenSave", "saveBox", K::Image, 900, 975, 1050, 330),
        e("screenSaveLbl", "saveBox", K::Label, 900, 1020, 1050, 240),
        e("saveCancel", "saveBox", K::Image, 2490, 975, 1050, 330),
        e("saveCancelLbl", "saveBox", K::Label, 2490, 1020, 1050, 240),

        e("replaceBox", "", K::PictureBox, 1680, 4110, 4440, 1470),
        e("Label1", "replaceBox", K::Label, 180, 150, 4080, 255),
        e("Label12", "replaceBox", K::Label, 180, 480, 4080, 255),
        e("Image3", "replaceBox", K::Image, 900, 975, 1050, 330),
        e("Label7", "replaceBox", K::Label, 900, 1020, 1050, 240),
        e("Image1", "replaceBox", K::Image, 2490, 975, 1050, 330),
        e("Label2", "replaceBox", K::Label, 2490, 1020, 1050, 240),

        e("btnNew", "", K::Image, 1215, 7140, 810, 255),
        e("btnSave", "", K::Image, 2055, 7140, 765, 255),
        e("btnDelete", "", K::Image, 2895, 7140, 810, 255),
        e("btnOpen", "", K::Image, 3735, 7140, 795, 255),
        e("btnSchedule", "", K::Image, 4560, 7140, 1035, 255),
        e("btnStart", "", K::Image, 5880, 7140, 1080, 600),
        e("btnHelp", "", K::Image, 6405, 195, 240, 210),
        e("minBox", "", K::Image, 6705, 195, 240, 225),
        e("closeBox", "", K::Image, 7005, 195, 240, 210),
        e("tipText", "", K::Label, 1215, 7500, 4410, 225),
    });
    return table;
}

GadgetLayout::GadgetLayout(QWidget *window, GadgetState &state) : m_window(window), m_state(state)
{
    // Each entry starts with its working rectangle equal to its design one and no widget.
    // m_entries is never grown after construction, so the pointers find() returns stay valid. If
    // two rows shared a name, QHash::insert would keep the later position.
    for (const DesignEntry &d : designTable()) {
        m_index.insert(d.name, m_entries.size());
        m_entries.push_back({d, d.twips, nullptr});
    }
}

GadgetLayout::Entry *GadgetLayout::find(const QString &name)
{
    const auto it = m_index.constFind(name);
    return it == m_index.constEnd() ? nullptr : &m_entries[*it];
}

void GadgetLayout::bindControls(const QList<QWidget *> &controls)
{
    // Null controls and controls whose object name has no design entry are ignored; a later
    // control with the same name replaces the earlier one in its entry.
    for (QWidget *w : controls) {
        if (Entry *entry = w ? find(w->objectName()) : nullptr)
            entry->widget = w;
    }
    // Only anchors still without a control get an empty widget. It is parented to the window and
    // lowered beneath its siblings, so it never covers a visible control.
    for (Entry &entry : m_entries) {
        if (entry.widget || entry.design.kind != LayoutKind::Anchor)
            continue;
        // Anchors only mark places; the pointer passes through them to what lies below.
        auto *w = new QWidget(m_window);
        w->setObjectName(entry.design.name);
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
        w->lower();
        entry.widget = w;
    }
    // Placement uses the working rectangles, so compact or rescaled changes made before this call
    // are applied to the newly bound controls too.
    placeAll();
}

void GadgetLayout::bind(const QString &name, QWidget *widget)
{
    // An unknown name is ignored; a known one is placed at once, so a control made after
    // bindControls() lands in its place without a placeAll().
    if (Entry *entry = find(name)) {
        entry->widget = widget;
        place(*entry);
    }
}

void GadgetLayout::placeAll()
{
    for (Entry &entry : m_entries)
        place(entry);
}

void GadgetLayout::place(Entry &entry)
{
    // Entries never bound, or whose widget has been deleted (the QPointer then reads null), are
    // skipped.
    if (!entry.widget)
        return;
    // twipsPerPixel is read on each call, so placement follows whatever the shared state holds
    // now.
    const int tpp = m_state.twipsPerPixel;
    const QRect &t = entry.twips;
    const QRect px(twips::toPixels(t.left(), tpp), twips::toPixels(t.top(), tpp),
                   twips::toPixels(t.width(), tpp), twips::toPixels(t.height(), tpp));
    if (entry.design.kind == LayoutKind::PictureImage || entry.design.kind == LayoutKind::PictureBox) {
        // A picture keeps its own size.
        entry.widget->move(px.topLeft());
        // A PictureImage is resized only while its widget has no size yet, so a picture sized
        // elsewhere, such as windowBottom, keeps that size; a PictureBox always takes the layout's
        // size.
        if (entry.widget->size().isEmpty() || entry.design.kind == LayoutKind::PictureBox)
            entry.widget->resize(px.size());
    } else {
        entry.widget->setGeometry(px);
    }
}

void GadgetLayout::moveUp(const QString &name, int pixels)
{
    // Only the working twips rectangle changes; the widget moves at the next place() or
    // placeAll(). Converting at the current twipsPerPixel keeps the move the same number of screen
    // pixels on any display. Unknown names do nothing.
    if (Entry *entry = find(name))
        entry->twips.translate(0, -twips::ToTwips(pixels, m_state.twipsPerPixel));
}

void GadgetLayout::shorten(const QString &name, int pixels)
{
    // The top stays and the bottom edge rises; like moveUp, the widget changes only when it is
    // next placed.
    if (Entry *entry = find(name))
        entry->twips.setHeight(entry->twips.height() - twips::ToTwips(pixels, m_state.twipsPerPixel));
}

void GadgetLayout::applyCompactLayout()
{
    m_state.fCompactShift = twips::kCompactShift;
    // Everything below the results rises together by 90, keeping its spacing; results and
    // badResults are shortened by the same 90 instead, so their tops stay and their bottoms meet
    // the raised footer.
    for (const char *name : {"windowBottom", "tipText", "btnNew", "btnSave", "btnDelete", "btnOpen",
                             "btnSchedule", "btnStart", "resultsFooter", "startAnchor", "animAnchor",
                             "endAnchor"})
        moveUp(QString::fromLatin1(name), 90);
    moveUp(QStringLiteral("saveBox"), 45);
    moveUp(QStringLiteral("replaceBox"), 45);
    // The choose panel rises 20 and, with its list and frames, loses 45 of height; those children
    // are relative to the panel, so they are shortened but not moved. The save and replace panels'
    // children follow their box unchanged.
    moveUp(QStringLiteral("chooseBox"), 20);
    for (const char *name : {"chooseBox", "fileList", "Shape1", "Shape2", "Shape3"})
        shorten(QString::fromLatin1(name), 45);
    shorten(QStringLiteral("badResults"), 90);
    shorten(QStringLiteral("results"), 90);
    placeAll();
    if (QWidget *bottom = widget(QStringLiteral("windowBottom")))
        bottom->lower(); // behind every other control
}

void GadgetLayout::rescaleLayout()
{
    const int tpp = m_state.twipsPerPixel;
    // At the design density the table already holds the right values.
    if (tpp == twips::kDesignTwipsPerPixel)
        return;
    // Converts to this display's twips: at a tpp of 12, a top of 6720 becomes 6720 / 15 * 12 =
    // 5376, which is again 448 pixels. It reads the working rectangles, so a second call would
    // scale the already scaled values again.
    auto scale = [tpp](int v) { return qRound(double(v) / twips::kDesignTwipsPerPixel * tpp); };
    for (Entry &entry : m_entries) {
        QRect &t = entry.twips;
        const bool keepsSize = entry.design.kind == LayoutKind::PictureImage;
        const QSize size = keepsSize ? t.size() : QSize(scale(t.width()), scale(t.height()));
        t = QRect(QPoint(scale(t.left()), scale(t.top())), size);
        if (keepsSize) // the picture's pixel size, now in this display's twips
            t.setSize(QSize(entry.design.twips.width() / 15 * tpp, entry.design.twips.height() / 15 * tpp));
    }
    if (tpp < twips::kDesignTwipsPerPixel) {
        // A large-font display: smaller text keeps the captions inside their boxes.
        for (Entry &entry : m_entries) {
            const LayoutKind k = entry.design.kind;
            // Only labels, text boxes and grids that have a widget at this moment get the smaller
            // font; widgets bound later keep their own.
            if (!entry.widget || (k != LayoutKind::Label && k != LayoutKind::TextBox && k != LayoutKind::Grid))
                continue;
            QFont f = entry.widget->font();
            f.setPointSizeF(entry.design.name == QLatin1String("results") ? 6.7 : 8.0);
            entry.widget->setFont(f);
        }
        // One pixel up each; like every change here, applied by the placeAll() at the end.
        for (const char *name : {"btnStart", "btnNew", "btnSave", "btnDelete", "btnOpen"})
            moveUp(QString::fromLatin1(name), 1);
        if (Entry *findName = find(QStringLiteral("findName"))) {
            // In twips, 4 * tpp and 2 * tpp are 4 and 2 pixels at any density.
            findName->twips.setHeight(findName->twips.height() - 4 * tpp);
            findName->twips.setWidth(findName->twips.width() - 2 * tpp);
        }
    }
    placeAll();
}

QRect GadgetLayout::twipsRect(const QString &name) const
{
    const auto it = m_index.constFind(name);
    // An unknown name gives an empty QRect.
    return it == m_index.constEnd() ? QRect() : m_entries[*it].twips;
}

QRect GadgetLayout::pixelRect(const QString &name) const
{
    const QRect t = twipsRect(name);
    const int tpp = m_state.twipsPerPixel;
    // Uses the same conversion as place(), so the result matches where a bound widget sits; an
    // unknown name converts the empty rectangle.
    return QRect(twips::toPixels(t.left(), tpp), twips::toPixels(t.top(), tpp),
                 twips::toPixels(t.width(), tpp), twips::toPixels(t.height(), tpp));
}

QWidget *GadgetLayout::widget(const QString &name) const
{
    const auto it = m_index.constFind(name);
    // Null for an unknown name, an unbound entry or a deleted widget.
    return it == m_index.constEnd() ? nullptr : m_entries[*it].widget.data();
}
