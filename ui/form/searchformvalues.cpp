// The search form's values: the option choices with their marks, the texts of the fields, and
// the search they describe together with the type.
#include "search/restoredsearch.h"
#include "ui/accessibility.h"
#include "ui/form/formcontrols.h"
#include "ui/form/formfocus.h"
#include "ui/form/formtable.h"
#include "ui/form/searchform.h"

#include <QLabel>
#include <QLineEdit>

using form::FormField;
using form::FormLine;

namespace {

// A multi-line text box hands its text over with CR LF line ends, which the request rules count
// as two characters; the editor itself keeps plain LF.
QString toBoxText(const QString &editorText)
{
    QString t = editorText;
    t.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return t;
}

QString fromBoxText(const QString &boxText)
{
    QString t = boxText;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t;
}

} // namespace

// ---- options ---------------------------------------------------------------------------------

QLabel *SearchForm::optionLabel(int group, int index) const
{
    if (group < 1 || group > 5 || index < 0 || index > 5)
        return nullptr;
    return m_options[group][index];
}

int SearchForm::selectorForGroup(int group) const
{
    const std::optional<SearchOption> option = form::groupOption(group);
    return option ? form::groupRow(*option).selector : -1;
}

void SearchForm::moveSelector(QWidget *label, int selectorIndex)
{
    if (!label)
        return;
    if (selectorIndex < 0) {
        const Role r = m_roles.value(label, { Kind::Panel });
        selectorIndex = r.kind == Kind::Option ? selectorForGroup(r.a) : -1;
    }
    if (selectorIndex < 0 || selectorIndex >= int(m_selectors.size()))
        return;
    QLabel *selector = m_selectors[selectorIndex];
    if (const Role r = m_roles.value(label, { Kind::Panel }); r.kind == Kind::Option) {
        for (QLabel *option : m_options[r.a]) {
            if (option)
                accessibility::setChecked(option, option == label);
        }
    }
    // Ten pixels left of the caption, two pixels lower.
    const QPoint at(label->x() - 10, label->y() + 2);
    if (selector->parentWidget() == label->parentWidget())
        selector->move(at);
    else
        selector->move(selector->parentWidget()->mapFromGlobal(label->parentWidget()->mapToGlobal(at)));
}

void SearchForm::chooseOption(SearchOption option, int index)
{
    flushPendingSelection();
    if (index < 0 || index >= form::groupRow(option).optionCount)
        return;
    emit transientPanelsCancelRequested();
    choose(option, index);
}

void SearchForm::choose(SearchOption option, int index)
{
    switch (option) {
    case SearchOption::SoftwareRange:
        sharewareTypeHandler(index);
        break;
    case SearchOption::AddressKind:
        addressTypeHandler(index);
        break;
    case SearchOption::Matching:
    case SearchOption::Platform:
    case SearchOption::NewsSource:
        moveSelector(m_options[form::groupNumber(option)][index]);
        setGroupChoice(form::groupNumber(option), index);
        break;
    }
}

void SearchForm::sharewareTypeHandler(int index)
{
    if (index < 0 || index > 1)
        return;
    moveSelector(m_options[5][index], 4);
    setGroupChoice(5, index);
    const bool all = index == 0;
    m_options[2][4]->setVisible(all);
    m_options[2][5]->setVisible(all);
    // Best rated has no titles for games or the Mac: the choice falls back to the first platform.
    if (!all && (groupChoice(2) == 4 || groupChoice(2) == 5)) {
        setGroupChoice(2, 0);
        moveSelector(m_options[2][0]);
    }
}

void SearchForm::addressTypeHandler(int index)
{
    if (index < 0 || index > 1)
        return;
    moveSelector(m_options[3][index]);
    setGroupChoice(3, index);
    setFocusIfVisible(m_groups[3]);
    const bool postal = index == 1;
    field(SearchText::State)->setVisible(postal);
    caption(SearchText::State)->setVisible(postal);
    line(SearchText::State)->setVisible(postal);
    caption(SearchText::Org)->setText(postal ? QStringLiteral("city") : QStringLiteral("organization"));
    caption(SearchText::Org)->adjustSize();
    layoutPeoplePanel();
    field(SearchText::Org)->clear();
    field(SearchText::State)->clear();
    describeFields();
}

int SearchForm::groupChoice(int group) const
{
    return group >= 1 && group <= kSearchOptionCount ? m_state.fOptions.choice(SearchOption(group - 1)) : 0;
}

void SearchForm::setGroupChoice(int group, int index)
{
    if (group >= 1 && group <= kSearchOptionCount)
        m_state.fOptions.setChoice(SearchOption(group - 1), index);
}

int SearchForm::groupLast(int group) const
{
    switch (group) {
    case 1:
        return 2;
    case 2:
        return m_options[2][4]->isHidden() ? 3 : 5;
    default:
        return 1;
    }
}

bool SearchForm::handleOptionArrowKey(int step)
{
    const int group = m_state.fFocusGroup;
    if (group < 1 || group > 5)
        return false;
    if (step != 1 && step != -1)
        return false;
    flushPendingSelection();
    const int last = groupLast(group);
    int choice = groupChoice(group);
    if (step > 0)
        choice = choice >= last ? 0 : choice + 1;
    else
        choice = choice <= 0 ? last : qMin(choice - 1, last);

    choose(*form::groupOption(group), choice);
    // The focused control still sees the key.
    return false;
}

bool SearchForm::handleTypeHotKey(Qt::Key key)
{
    if (m_busy())
        return false;
    // Qt names a letter key by its upper-case character, as the type table writes the Alt letters.
    const std::optional<SearchType> type = searchTypeFromAltKey(key);
    if (!type)
        return false;
    emit transientPanelsCancelRequested();
    selectSearchType(searchTypeIndex(*type));
    return true;
}

bool SearchForm::handlePeerWord(const QString &word)
{
    if (m_busy())
        return false;
    const std::optional<SearchType> type = searchTypeFromPeerWord(word);
    if (!type)
        return false;
    emit transientPanelsCancelRequested();
    selectSearchType(searchTypeIndex(*type));
    return true;
}

void SearchForm::typeButtonMouseDown(int index)
{
    if (m_busy())
        return;
    emit transientPanelsCancelRequested();
    selectSearchType(index);
}

void SearchForm::typeButtonMouseMove(int index)
{
    if (const std::optional<SearchType> type = searchTypeAt(index); type && searchTypeRow(*type).tip >= 0)
        emit tipRequested(searchTypeRow(*type).tip);
}

// ---- field texts -----------------------------------------------------------------------------

FormField *SearchForm::field(SearchText text) const
{
    return m_fields[std::size_t(text)];
}

QLabel *SearchForm::caption(SearchText text) const
{
    return m_captions[std::size_t(text)];
}

FormLine *SearchForm::line(SearchText text) const
{
    return m_lines[std::size_t(text)];
}

// A pending type change finishes first, so the text read or written is the new type's.
QString SearchForm::text(SearchText text)
{
    flushPendingSelection();
    return toBoxText(field(text)->text());
}

void SearchForm::setText(SearchText text, const QString &value)
{
    flushPendingSelection();
    field(text)->setText(fromBoxText(value));
}

SearchParameters SearchForm::parameters()
{
    flushPendingSelection();
    SearchParameters search;
    search.type = searchTypeAt(m_state.fCurrentType);
    for (int i = 0; i < kSearchOptionCount; ++i)
        search.setChoice(SearchOption(i), m_state.fOptions.choice(SearchOption(i)));
    for (int i = 0; i < kSearchTextCount; ++i)
        search.setText(SearchText(i), text(SearchText(i)));
    return search;
}

// Restored options set the choice together with its mark, so that running the restored search
// again asks for what the form shows.
void SearchForm::setChoice(SearchOption option, int index)
{
    flushPendingSelection();
    if (index < 0 || index >= form::groupRow(option).optionCount)
        return;
    // A platform the current shareware kind does not offer is not restored.
    if (option == SearchOption::Platform && m_options[form::groupNumber(option)][index]->isHidden())
        return;
    choose(option, index);
}

void SearchForm::restore(const SearchParameters &search)
{
    if (search.type) {
        selectSearchType(searchTypeIndex(*search.type));
        // The LED pause must not leave the old panel up while the fields are restored.
        flushPendingSelection();
    }
    // Options before texts: choosing the address type empties the organisation and state fields.
    for (const SearchOption option : { SearchOption::NewsSource, SearchOption::SoftwareRange,
             SearchOption::AddressKind, SearchOption::Matching, SearchOption::Platform }) {
        if (search.names(option))
            setChoice(option, search.options.choice(option));
    }
    for (int i = 0; i < kSearchTextCount; ++i) {
        if (search.names(SearchText(i)))
            setText(SearchText(i), search.text(SearchText(i)));
    }
}

void SearchForm::restoreSavedSearch(const ResultsPage &page, const QString &name)
{
    const SearchParameters search = restoredSearch(page, searchTypeAt(m_state.fCurrentType));
    restore(search);
    // Selecting the type empties the save dialog's name; the restored search keeps its own.
    if (search.type) {
        if (auto *findName = qobject_cast<QLineEdit *>(m_findName.data()))
            findName->setText(name);
    }
}
