// The small controls of the search form: type button, underline and multi-line entry field.
#pragma once

#include <QPixmap>
#include <QPlainTextEdit>
#include <QWidget>

namespace form {

// A type button: shows nothing while unlit (the skin underneath is the button), its LED when lit.
class TypeButton final : public QWidget
{
    Q_OBJECT
public:
    explicit TypeButton(QWidget *parent = nullptr);
    void setPicture(const QPixmap &picture);
    bool isLit() const { return !m_picture.isNull(); }
    const QPixmap &picture() const { return m_picture; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QPixmap m_picture;
};

// A straight green underline; its width (1 plain, 3 emphasised) marks the focused field or group.
class FormLine final : public QWidget
{
    Q_OBJECT
public:
    explicit FormLine(QWidget *parent = nullptr);
    // x1..x2 at height y, in the parent's pixels.
    void setLine(int x1, int x2, int y);
    int x1() const { return m_x1; }
    int x2() const { return m_x2; }
    int borderWidth() const { return m_borderWidth; }
    void setBorderWidth(int width);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_x1 = 0;
    int m_x2 = 0;
    int m_y = 0;
    int m_borderWidth = 1;
};

// A wrapping entry field, green on black. Enter and Alt keys are left to the window (Enter
// starts the search); Ctrl+Enter breaks the line.
class FormField final : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit FormField(QWidget *parent = nullptr);
    QString text() const { return toPlainText(); }
    void setText(const QString &text) { setPlainText(text); }

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

} // namespace form
