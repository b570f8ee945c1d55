// The skin's image buttons: their looks and the mouse rules that press, release and refuse them.
#pragma once

#include "ui/gadgetstate.h"

#include <QList>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>

class ButtonArt;
class ImageButton;
class TipLine;
class QWidget;

class GadgetButtons final : public QObject
{
    Q_OBJECT
public:
    enum Id { New, Save, Delete, Open, Schedule, Start, Help, Minimize, Close, ButtonCount };

    GadgetButtons(QWidget *window, GadgetState &state, const ButtonArt &art, TipLine &tips,
                  BusyProbe isBusy, QObject *parent = nullptr);

    ImageButton *button(Id id) const { return m_buttons[id]; }
    // Every button this part made, for the window's layout to place.
    QList<QWidget *> layoutControls() const;
    // Type button k (a search type index; none for a type without a button): unlit is no
    // picture, lit is the type's LED picture.

    // Puts a picture of the artwork store on a button; "" gives the released look.
    void setLook(Id id, const QString &pictureName);
    void release(Id id) { setLook(id, QString()); }
    QString look(Id id) const;

    // While no result is check-marked the download button reads as dimmed.
    void showDownloadDim() { setLook(Schedule, QStringLiteral("downloadDim")); }
    // Answers "is any result check-marked?" from the results themselves; until it is set,
    // nothing is, and the download button refuses.
    void setCheckedProbe(std::function<bool()> anyChecked) { m_anyChecked = std::move(anyChecked); }
    // The download button's look for the marks: released with a mark, dimmed without.
    void showDownloadLook(bool anyChecked);
    void showTitleBarButtons();

    // The start button's two looks outside a press: Start, or Cancel while a search runs.
    void showStartIdle() { release(Start); }
    void showStartRunning() { setLook(Start, QStringLiteral("cancelArt")); }

    static const char *pressedLook(Id id);
    static int tipFor(Id id); // -1: none
    static bool refusedWhileBusy(Id id);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void newClicked();
    void saveClicked();
    void deleteClicked();
    void openClicked();
    void downloadClicked();
    // A click that ended inside the start button: start when idle, cancel while busy.
    void startClicked(bool busy);
    void helpClicked();
    void minimizeClicked();
    void closeClicked();

private:
    bool busy() const { return m_isBusy && m_isBusy(); }
    bool downloadAllowed() const { return !busy() && m_anyChecked && m_anyChecked(); }
    void onDown(Id id, Qt::MouseButton button);
    void onMove(Id id, Qt::MouseButtons buttons, QPoint pos);
    void onUp(Id id, Qt::MouseButton button);
    void onClick(Id id);

    GadgetState &m_state;
    const ButtonArt &m_art;
    TipLine &m_tips;
    BusyProbe m_isBusy;
    std::function<bool()> m_anyChecked;
    std::array<ImageButton *, ButtonCount> m_buttons{};
    QStringList m_tipTexts; // the buttons' descriptions for screen readers
};
