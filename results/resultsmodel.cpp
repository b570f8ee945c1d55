// The rows of the results on display and the rules of their check marks.
#include "results/resultsmodel.h"

#include "results/resultspage.h"

// The two CRs are kept in the display text. TitleRole skips empty parts, so the title is the words
// alone.
const QString ResultsModel::kRetrievingAdvertisement = QStringLiteral("\r\rRetrieving Advertisement...");

ResultsModel::ResultsModel(QObject *parent)
    : QAbstractTableModel(parent)
{ }

int ResultsModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: only the invisible root has rows.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ResultsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

Qt::ItemFlags ResultsModel::flags(const QModelIndex &index) const
{
    // Neither editable nor user-checkable, so marks change only through setCheckFlag, which
    // applies the rules.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

QHash<int, QByteArray> ResultsModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractTableModel::roleNames();
    names.insert({ { TitleRole, "title" }, { DescriptionRole, "description" }, { LinkRole, "link" },
        { CheckedRole, "checked" }, { CheckableRole, "checkable" }, { ExpandedRole, "expanded" },
        { OpenedRole, "opened" }, { AdvertisementRole, "advertisement" }, { AdPictureRole, "adPicture" },
        { AdHiddenRole, "adHidden" } });
    return names;
}

namespace {

// CR and LF both break lines, and empty parts are dropped. "A\r\rB" and "A\r\nB" both give {"A",
// "B"}, and a text of only breaks gives an empty list.
QStringList textLines(const QString &text)
{
    QString t = text;
    return t.replace(QLatin1Char('\r'), QLatin1Char('\n')).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

QVariant ResultsModel::accessibleText(const Row &row, int role) const
{
    // A screen reader hears the title as the name, with the mark the user set, and the
    // description and link as the description; both cells of a row read the same.
    if (row.advertisement)
        return role == Qt::AccessibleTextRole ? QStringLiteral("advertisement") : row.link;
    // Example: text "Title\r  more " with link "L" reads as the name "Title" (or "Title, checked")
    // and the description "more L".
    QStringList lines = textLines(row.text);
    const QString title = lines.isEmpty() ? QString() : lines.takeFirst().trimmed();
    if (role == Qt::AccessibleTextRole)
        return row.check != 0 ? title + QStringLiteral(", checked") : title;
    for (QString &line : lines)
        line = line.trimmed();
    if (!row.link.isEmpty())
        lines << row.link;
    return lines.join(QLatin1Char(' '));
}

QVariant ResultsModel::data(const QModelIndex &index, int role) const
{
    // Rejects indexes from another model and rows that no longer exist.
    if (!index.isValid() || index.model() != this || !exists(index.row()))
        return {};
    const int r = index.row();
    const Row &row = m_rows.at(r);
    switch (role) {
    case Qt::DisplayRole:
        // Only the text cell shows text. The icon cell is drawn from the other roles.
        return index.column() == TextColumn ? QVariant(row.text) : QVariant();
    case Qt::AccessibleTextRole:
    case Qt::AccessibleDescriptionRole:
        return accessibleText(row, role);
    case TitleRole: {
        const QStringList lines = textLines(row.text);
        return lines.isEmpty() ? QString() : lines.first();
    }
    case DescriptionRole:
        return textLines(row.text).mid(1);
    case LinkRole:
        return row.link;
    case CheckedRole:
        return row.check != 0;
    case CheckableRole:
        return isCheckable(r);
    case ExpandedRole:
        return row.expanded;
    case OpenedRole:
        return row.opened;
    case AdvertisementRole:
        return row.advertisement;
    case AdPictureRole:
        return row.adPicture;
    case AdHiddenRole:
        return row.adHidden;
    default:
        return {};
    }
}

int ResultsModel::appendRow(const QString &text, const QString &link, bool expanded)
{
    const int row = int(m_rows.size());
    beginInsertRows({}, row, row);
    Row r;
    r.text = shownText(text);
    r.link = link;
    r.expanded = expanded;
    m_rows.append(r);
    endInsertRows();
    return row;
}

void ResultsModel::appendPage(const ResultsPage &page)
{
    // An empty page emits nothing, since beginInsertRows with last below first would be invalid.
    const int n = int(page.rowCount());
    if (n == 0)
        return;
    const int first = int(m_rows.size());
    beginInsertRows({}, first, first + n - 1);
    m_rows.reserve(first + n);
    for (int i = 0; i < n; ++i) {
        const ResultRow r = page.row(i);
        Row row;
        // row(i) assembles its text on each call, so it is fetched once per row.
        row.text = shownText(pageText(r.text));
        row.link = pageText(r.link);
        row.expanded = r.expanded;
        // An image row without a URL stays an ordinary, checkable row.
        row.advertisement = i == page.adRow && !page.adUrl.isEmpty();
        m_rows.append(row);
    }
    endInsertRows();
}

void ResultsModel::clear()
{
    beginResetModel();
    m_rows.clear();
    endResetModel();
    // The reset bypasses setCheckFlag, so the count is zeroed here. That emits
    // checksChanged(false) if any row was marked.
    setCheckedRows(0);
}

QString ResultsModel::text(int row) const
{
    return exists(row) ? m_rows.at(row).text : QString();
}

QString ResultsModel::link(int row) const
{
    return exists(row) ? m_rows.at(row).link : QString();
}

bool ResultsModel::isExpanded(int row) const
{
    return exists(row) && m_rows.at(row).expanded;
}

bool ResultsModel::isOpened(int row) const
{
    return exists(row) && m_rows.at(row).opened;
}

bool ResultsModel::isAdvertisement(int row) const
{
    return exists(row) && m_rows.at(row).advertisement;
}

bool ResultsModel::isAdHidden(int row) const
{
    return exists(row) && m_rows.at(row).adHidden;
}

QImage ResultsModel::adPicture(int row) const
{
    return exists(row) ? m_rows.at(row).adPicture : QImage();
}

qint32 ResultsModel::checkFlag(int row) const
{
    return exists(row) ? m_rows.at(row).check : 0;
}

void ResultsModel::rowChanged(int row, const QList<int> &roles)
{
    // Both columns change, because the icon cell draws from the same roles.
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1), roles);
}

bool ResultsModel::setCheckFlag(int row, qint32 flag)
{
    if (!exists(row))
        return false;
    Row &r = m_rows[row];
    // Any flag on the advertisement row becomes 0: setting a mark there clears it or does nothing.
    if (r.advertisement)
        flag = 0;
    if (r.check == flag)
        return false;
    // Only a change between zero and nonzero moves the count. For example, 1 to 2 emits
    // dataChanged but leaves m_checkedRows alone.
    const bool was = r.check != 0;
    r.check = flag;
    rowChanged(row, { CheckedRole, Qt::AccessibleTextRole });
    if (was != (flag != 0))
        setCheckedRows(m_checkedRows + (was ? -1 : 1));
    return true;
}

bool ResultsModel::checkAllLinks()
{
    bool any = false;
    for (int row = 0; row < m_rows.size(); ++row) {
        // Mail links are included here, even though isCheckable refuses them. any is true even if
        // every such row was already marked.
        if (hasLink(row) && !isAdvertisement(row)) {
            setCheckFlag(row, 1);
            any = true;
        }
    }
    return any;
}

void ResultsModel::setCheckFlags(const QList<qint32> &flags)
{
    // Flags beyond the last row are ignored, and rows beyond the last flag keep their marks.
    for (int row = 0; row < flags.size() && row < m_rows.size(); ++row)
        setCheckFlag(row, flags.at(row));
}

void ResultsModel::setExpanded(int row, bool expanded)
{
    if (!exists(row) || m_rows.at(row).expanded == expanded)
        return;
    m_rows[row].expanded = expanded;
    rowChanged(row, { ExpandedRole });
}

void ResultsModel::setOpened(int row, bool opened)
{
    if (!exists(row) || m_rows.at(row).opened == opened)
        return;
    m_rows[row].opened = opened;
    rowChanged(row, { OpenedRole });
}

void ResultsModel::setText(int row, const QString &text)
{
    if (!exists(row))
        return;
    m_rows[row].text = shownText(text);
    rowChanged(row,
        { Qt::DisplayRole, TitleRole, DescriptionRole, Qt::AccessibleTextRole,
            Qt::AccessibleDescriptionRole });
}

void ResultsModel::markAdvertisement(int row)
{
    if (!exists(row) || m_rows.at(row).advertisement)
        return;
    // The mark is cleared first, so m_checkedRows drops. Afterwards setCheckFlag keeps the row at
    // 0.
    setCheckFlag(row, 0);
    m_rows[row].advertisement = true;
    rowChanged(
        row, { AdvertisementRole, CheckableRole, Qt::AccessibleTextRole, Qt::AccessibleDescriptionRole });
}

void ResultsModel::setAdPicture(int row, const QImage &picture)
{
    if (!exists(row))
        return;
    // The picture always lands on an advertisement row. The cleared text lets the picture take its
    // place, and a null picture hides the row.
    markAdvertisement(row);
    Row &r = m_rows[row];
    r.text.clear();
    r.adPicture = picture;
    r.adHidden = picture.isNull();
    rowChanged(row, { Qt::DisplayRole, TitleRole, DescriptionRole, AdPictureRole, AdHiddenRole });
}

void ResultsModel::setCheckedRows(int count)
{
    // Fires only when crossing between none and some: 0 to 1 emits true, 1 to 2 nothing, 1 to 0
    // false.
    const bool wasAny = m_checkedRows > 0;
    m_checkedRows = count;
    if (wasAny != (count > 0))
        emit checksChanged(count > 0);
}

// Line breaks are copied unchanged, and CR LF counts as two breaks: "A\r\nB" is the three lines
// "A", "", "B" toward the limit. A 5000-character line keeps 4000 characters plus an ellipsis, or
// 3999 if character 4000 is a high surrogate.
QString ResultsModel::shownText(const QString &text)
{
    const auto isBreak = [](QChar c) { return c == QLatin1Char('\r') || c == QLatin1Char('\n'); };
    const QChar ellipsis(0x2026);
    QString shown;
    qsizetype lineStart = 0;
    int lines = 0;
    bool cut = false;
    for (;;) {
        qsizetype end = lineStart;
        while (end < text.size() && !isBreak(text.at(end)))
            ++end;
        qsizetype keep = qMin<qsizetype>(end - lineStart, kMaxShownLineLength);
        if (keep < end - lineStart) {
            // Half of a surrogate pair would show as a broken character.
            if (keep > 0 && text.at(lineStart + keep - 1).isHighSurrogate())
                --keep;
            shown += QStringView(text).mid(lineStart, keep);
            shown += ellipsis;
            cut = true;
        } else {
            shown += QStringView(text).mid(lineStart, keep);
        }
        ++lines;
        // The last line was copied. A text ending in a break ends with that break.
        if (end >= text.size())
            break;
        // The 200th line ended at a break with more text after it. The ellipsis is added only if
        // no earlier cut already shows one.
        if (lines == kMaxShownLines) {
            if (!cut)
                shown += ellipsis;
            break;
        }
        shown += text.at(end);
        lineStart = end + 1;
    }
    return shown;
}
