// The results grid's pointer zones, keys and focus.
#include "results/grid/resultsgrid.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

ResultsDelegate::Zone ResultsGrid::zoneAt(QPoint pos) const
{
    return ResultsDelegate::zoneAt(pos.y() - rowTopAt(pos.y()));
}

bool ResultsGrid::zoneAllowed(int zone, int row) const
{
    switch (zone) {
    case ResultsDelegate::CheckZone:
        return m_model->isCheckable(row);
    case ResultsDelegate::OpenZone:
        return m_model->hasLink(row);
    case ResultsDelegate::ExpandZone:
        return rowExists(row);
    default:
        return false;
    }
}

void ResultsGrid::armZone(bool armed)
{
    m_zoneArmed = armed;
    m_delegate->setPressed(
        armed ? m_pressedRow : -1, armed ? ResultsDelegate::Zone(m_pressedZone) : ResultsDelegate::NoZone);
    if (rowExists(m_pressedRow))
        update(m_model->index(m_pressedRow, IconColumn));
}

void ResultsGrid::pressAt(QPoint pos)
{
    if (rowCount() == 0)
        return;
    const int under = rowAt(pos.y());
    m_pressedRow = under < 0 ? 0 : under;
    if (m_pressedRow != currentRow())
        selectRow(m_pressedRow);
    if (under < 0 || pos.x() >= kZoneRight)
        return;
    const int zone = zoneAt(pos);
    if (!zoneAllowed(zone, m_pressedRow))
        return;
    m_pressedZone = zone;
    armZone(true);
}

void ResultsGrid::hoverAt(QPoint pos)
{
    const int under = rowAt(pos.y());
    if (under < 0)
        return;
    if (pos.x() <= kZoneLeft || pos.x() >= kZoneRight) {
        // The tip line lays out what it shows, like the grid: a page's link is cut alike.
        emit tipRequested(0, ResultsModel::shownText(m_model->link(under)));
        return;
    }
    // The tip speaks of the row under the pointer.
    switch (zoneAt(pos)) {
    case ResultsDelegate::CheckZone:
        if (m_model->isCheckable(under))
            emit tipRequested(39, std::nullopt);
        break;
    case ResultsDelegate::OpenZone:
        if (m_model->hasLink(under))
            emit tipRequested(isPeopleSearch() ? 51 : 40, std::nullopt);
        break;
    case ResultsDelegate::ExpandZone:
        emit tipRequested(41, std::nullopt);
        break;
    default:
        break;
    }
}

void ResultsGrid::dragTo(QPoint pos)
{
    const int under = rowAt(pos.y());
    const bool overPressed = under == m_pressedRow && pos.x() >= kZoneLeft && pos.x() <= kZoneRight;
    const int zone = overPressed ? zoneAt(pos) : ResultsDelegate::NoZone;
    if (zone != m_pressedZone) {
        if (m_zoneArmed)
            armZone(false);
    } else if (!m_zoneArmed && zoneAllowed(zone, m_pressedRow)) {
        armZone(true);
    }
}

void ResultsGrid::releaseZone()
{
    const int row = m_pressedRow;
    const int zone = m_pressedZone;
    const bool act = m_zoneArmed && rowExists(row);
    // The press is over before the action runs: the glyphs drawn from here on are normal.
    m_pressedZone = ResultsDelegate::NoZone;
    armZone(false);
    if (!act)
        return;
    switch (zone) {
    case ResultsDelegate::CheckZone:
        toggleCheck(row);
        break;
    case ResultsDelegate::OpenZone:
        openRow(row);
        break;
    case ResultsDelegate::ExpandZone:
        expandOrCollapse(row);
        break;
    default:
        break;
    }
}

void ResultsGrid::mousePressEvent(QMouseEvent *event)
{
    // The grid keeps its own press rules: no drag selection, no editing.
    if (event->button() == Qt::LeftButton)
        pressAt(event->position().toPoint());
    event->accept();
}

void ResultsGrid::mouseMoveEvent(QMouseEvent *event)
{
    if (rowCount() > 0) {
        if (event->buttons() == Qt::NoButton)
            hoverAt(event->position().toPoint());
        else if ((event->buttons() & Qt::LeftButton) && m_pressedZone >= 0)
            dragTo(event->position().toPoint());
    }
    event->accept();
}

void ResultsGrid::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        releaseZone();
    event->accept();
}

void ResultsGrid::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::LeftButton && rowCount() > 0 && pos.y() >= 0 && pos.y() < height()
        && pos.x() > kDoubleClickLeft)
        openRow(currentRow());
    event->accept();
}

void ResultsGrid::keyPressEvent(QKeyEvent *event)
{
    // Moving through the rows is the grid's own; every other key belongs to the window's
    // handlers, and the view's built-in copy would overwrite what Ctrl+C put on the clipboard.
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        if (!(event->modifiers() & (Qt::AltModifier | Qt::ControlModifier)))
            QTableView::keyPressEvent(event);
        break;
    case Qt::Key_Home:
    case Qt::Key_End:
        // The table's own Home and End move along the row's cells; in a list of results they
        // mean the first and the last result.
        if (!(event->modifiers() & Qt::AltModifier))
            goToEnd(event->key() == Qt::Key_End);
        break;
    default:
        if (isTypedText(event)) {
            emit textTyped(event);
            return;
        }
        break;
    }
    event->accept();
}

bool ResultsGrid::isTypedText(const QKeyEvent *event)
{
    // Space, "+" and the keys with Ctrl, Alt or Meta are the results' own.
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QString text = event->text();
    if (text.isEmpty() || text == QLatin1String(" ") || text == QLatin1String("+"))
        return false;
    for (const QChar c : text) {
        if (!c.isPrint())
            return false;
    }
    return true;
}

void ResultsGrid::goToEnd(bool last)
{
    int row = last ? rowCount() - 1 : 0;
    const int step = last ? -1 : 1;
    // A hidden row (the advertisement without a picture) is never the one chosen.
    while (rowExists(row) && (isRowHidden(row) || rowHeight(row) == 0))
        row += step;
    if (!rowExists(row))
        return;
    selectRow(row);
    scrollTo(m_model->index(row, IconColumn), last ? PositionAtBottom : PositionAtTop);
}

void ResultsGrid::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    QTableView::scrollTo(index, hint);
    // The rows only ever scroll up and down: a sideways shift would cut the check boxes off.
    horizontalScrollBar()->setValue(0);
}

void ResultsGrid::focusInEvent(QFocusEvent *event)
{
    QTableView::focusInEvent(event);
    // Reached from the keyboard with no row chosen: the first result row is, so that the
    // result keys have one to act on.
    const Qt::FocusReason reason = event->reason();
    if ((reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason)
        && !selectionModel()->hasSelection()) {
        for (int r = 0; r < rowCount(); ++r) {
            if (!isRowHidden(r) && rowHeight(r) > 0) {
                selectRow(r);
                break;
            }
        }
    }
    emit focusNameChanged(objectName());
    viewport()->update(QRect(0, 0, 20, 1000));
}

void ResultsGrid::focusOutEvent(QFocusEvent *event)
{
    QTableView::focusOutEvent(event);
    viewport()->update(QRect(0, 0, 20, 1000));
}
