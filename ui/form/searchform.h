// The search form: eight type buttons, four field panels, option groups, and their rules.
#pragma once

#include "search/searchparameters.h"
#include "search/searchtype.h"
#include "ui/form/formstate.h"

#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>
#include <vector>

class QKeyEvent;
class QLabel;
class QWidget;
class ResultsPage;

namespace platform {
class GadgetSounds;
}

namespace form {
struct CaptionRow;
struct FieldRow;
struct GroupRow;
class FormField;
class FormFocus;
class FormLine;
class TypeButton;
} // namespace form

class SearchForm final : public QObject
{
    Q_OBJECT
public:
    // Creates every control of the form as a child of `gadget`, at the design places
    // converted with twipsPerPixel. The form owns `state`; it asks `busy` (a running transfer
    // refuses type changes) and plays the LED sound through `sounds` (null: no sound, no pause).
    // All must outlive the form.
    using BusyCheck = std::function<bool()>;
    SearchForm(QWidget *gadget, FormState &state, BusyCheck busy, platform::GadgetSounds *sounds,
        int twipsPerPixel, QObject *parent = nullptr);
    ~SearchForm() override;

    // The display's scale, when the window reads it after making the form: the text size of
    // captions, options and fields follows it as the window's own controls do.
    void setTwipsPerPixel(int twipsPerPixel);

    // Makes a type current. Before any type is current it selects web whatever is asked.
    void selectSearchType(int newType);
    // Clears and sets up the panel of a type; -1 sets panel 0 up as for web.
    void prepareFieldsForType(int index);
    // Puts a group's selector beside an option label; selectorIndex -1 means the label's group.
    void moveSelector(QWidget *label, int selectorIndex = -1);

    // The user chooses an option (the platform options act on mouse-down).
    void chooseOption(SearchOption option, int index);
    // The shareware-kind and address-type choices with their dependent fields, without
    // closing the transient panels (also used by the arrow keys and by restoring).
    void sharewareTypeHandler(int index);
    void addressTypeHandler(int index);

    // An arrow key in the focused option group: step +1 (Down) or -1 (Up) moves its choice,
    // wrapping round. The focused control still sees the key: never consumed.
    bool handleOptionArrowKey(int step);
    // Alt + key: selects the type whose Alt letter key is; true when it did (never while busy).
    bool handleTypeHotKey(Qt::Key key);
    // Another program asks for a type by word; returns whether a type was selected.
    bool handlePeerWord(const QString &word);
    // A key typed elsewhere in the window (over the results) that starts a new search: the
    // current type's first field takes it after what it holds, and keeps the focus for the rest
    // of the typing. False when that field is not on show.
    bool takeTypedKey(QKeyEvent *event);

    void typeButtonMouseDown(int index);
    void typeButtonMouseMove(int index);

    // The search the form shows, everything named; reading completes a pending type change
    // first, so a search never sends the previous type's words.
    SearchParameters parameters();
    // A field's text, as the request reads it (line ends CR LF).
    QString text(SearchText field);
    void setText(SearchText field, const QString &text);
    // Restoring an option: the choice with its mark.
    void setChoice(SearchOption option, int index);
    // Puts a saved search back: its type first, then the options it names with their marks, then
    // the texts. What the search does not name stays as it is.
    void restore(const SearchParameters &search);

    // A saved search's page was opened: the form shows its search, and the save dialog's name
    // field its name.
    void restoreSavedSearch(const ResultsPage &page, const QString &name);

    // The save dialog's name field follows the focus, selection and tip rules of the fields; a
    // type change empties it.
    void attachFindName(QWidget *findName);
    // The window's controls whose showing the form's rules read: the results (a type change
    // clears them) and the background mark (the gadget is in the background: the focus stays).
    void setResultsView(QWidget *results) { m_results = results; }
    void setBackgroundMark(QWidget *mark);
    // Runs at once the rest of a type change that is waiting out the LED sound.
    void flushPendingSelection();
    bool selectionPending() const { return m_ledPause.isActive(); }

    QWidget *panel(int index) const;
    form::TypeButton *typeButton(int index) const;

signals:
    // A type change has run to its end (after the LED pause when sounds are on).
    void searchTypeSelected(int type);
    // A field panel is to be shown or hidden, through the window's panel rules.
    void panelVisibilityRequested(QWidget *panel, bool visible);
    // The user works in the form: the window goes back to it (message strip, bad results, choose
    // and save panels close).
    void transientPanelsCancelRequested();
    void tipRequested(int tipNum);
    // The panel shown at the anchor is to be swept away; oldPanel is still shown.
    void panelSweepRequested(QWidget *oldPanel);
    // A type change while results are shown: they go, without the New action's sound.
    void silentNewRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class Kind { TypeButton, Option, Field, FieldView, Group, Caption, Panel, FindName };
    struct Role {
        Kind kind;
        int a = 0; // type index, group number, or tip
        int b = 0; // option index
        QWidget *target = nullptr; // the field a viewport belongs to
    };

    int px(int designTwips) const;
    QRect pxRect(int left, int top, int width, int height) const;
    QWidget *makePanel(int index);
    QLabel *makeCaption(QWidget *parent, const form::CaptionRow &row);
    // The field with its caption and underline.
    form::FormField *makeField(QWidget *parent, const form::FieldRow &row);
    form::FormLine *makeLine(QWidget *parent, const char *name, int x1, int x2, int y);
    // The group with its caption, underline, options and selector.
    QWidget *makeGroup(QWidget *parent, const form::GroupRow &row);
    QLabel *makeOption(QWidget *group, const form::GroupRow &row, int index);
    QLabel *makeSelector(QWidget *group, int index);
    void buildTypeButtons();
    void buildPanels();
    // Places the people panel's fields in the width its address group leaves, for the text size
    // and the fields on show.
    void layoutPeoplePanel();

    void finishSelection(int oldType);
    void lightButton(int index, bool lit);
    void setFocusIfVisible(QWidget *w);
    QLabel *optionLabel(int group, int index) const;
    int groupChoice(int group) const;
    void setGroupChoice(int group, int index);
    int groupLast(int group) const;
    int selectorForGroup(int group) const;
    int fieldTip(const QWidget *field) const;
    // The fields' tips, as their descriptions for screen readers (some follow the type and captions).
    void describeFields();
    int tipFor(QObject *watched) const;
    // The choice with its mark and what follows from it.
    void choose(SearchOption option, int index);
    void optionPressed(int group, int index);
    void optionClicked(int group, int index);
    form::FormField *field(SearchText text) const;
    QLabel *caption(SearchText text) const;
    form::FormLine *line(SearchText text) const;

    static bool isShown(const QPointer<QWidget> &w);
    void clearFindName();

    QWidget *m_gadget;
    FormState &m_state;
    BusyCheck m_busy;
    platform::GadgetSounds *m_sounds;
    QPointer<QWidget> m_results;
    int m_twipsPerPixel;
    QTimer m_ledPause;
    int m_pendingOldType = -1;
    form::FormFocus *m_focus;

    std::array<form::TypeButton *, kSearchTypeCount> m_buttons {};
    std::array<QPixmap, kSearchTypeCount> m_leds {};
    std::array<QWidget *, 6> m_panels {};
    std::array<QLabel *, 5> m_selectors {};
    std::array<QWidget *, 6> m_groups {}; // by group number 1..5
    std::array<std::array<QLabel *, 6>, 6> m_options {};
    QHash<QObject *, Role> m_roles;
    QPointer<QWidget> m_findName;
    QObject *m_pressedOption = nullptr;

    // The entry fields with their captions and underlines, by text.
    std::array<form::FormField *, kSearchTextCount> m_fields {};
    std::array<QLabel *, kSearchTextCount> m_captions {};
    std::array<form::FormLine *, kSearchTextCount> m_lines {};
};
