// The gadget's own menu, the one a skinned window without a menu bar offers: a right-click on the
// drag strip or the title bar, Shift+F10 or the Menu key open it. It leads to the settings
// window, the help page, the about box and quitting.
#pragma once

#include <QObject>
#include <QPointer>

class DesktopLinks;
class QAction;
class QMenu;
class QDialog;
class SearchGadget;
class SettingsWindow;

class GadgetMenu final : public QObject
{
    Q_OBJECT
public:
    GadgetMenu(SearchGadget &gadget, DesktopLinks &links, QObject *parent = nullptr);
    ~GadgetMenu() override;

    QMenu *menu() const { return m_menu; }
    // The settings window, made at the first call.
    SettingsWindow &settingsWindow();
    QAction *settingsAction() const { return m_settingsAction; }
    QAction *helpAction() const { return m_helpAction; }
    QAction *aboutAction() const { return m_aboutAction; }
    QAction *quitAction() const { return m_quitAction; }

    // The title bar: the band along the top edge the drag strip lies on, in window pixels.
    QRect titleBar() const;

public slots:
    // Opens the menu at a point on the screen.
    void popupAt(const QPoint &globalPos);
    // Opens the menu under the title bar's left end, for the keyboard.
    void popupFromKeyboard();
    void showAbout();
    void openSettings();

signals:
    void settingsRequested();
    // The settings window wrote the user's choices.
    void settingsSaved();
    void helpRequested();
    void quitRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Name, version, what it is, where its files live and the licence, in the gadget's colours.
    QDialog *makeAboutBox();

    SearchGadget &m_gadget;
    DesktopLinks &m_links;
    QMenu *m_menu = nullptr;
    QAction *m_settingsAction = nullptr;
    QAction *m_helpAction = nullptr;
    QAction *m_aboutAction = nullptr;
    QAction *m_quitAction = nullptr;
    QPointer<SettingsWindow> m_settings;
    QPointer<QDialog> m_about;
};
