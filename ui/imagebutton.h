// An image area on the skin: shows a picture, or nothing so that the skin's own look shows.
#pragma once

#include <QPixmap>
#include <QWidget>

class ImageButton final : public QWidget
{
    Q_OBJECT
public:
    explicit ImageButton(const QString &name, QWidget *parent = nullptr);

    // A null pixmap is the released look: the skin underneath shows.
    void setPicture(const QPixmap &picture);
    QPixmap picture() const { return m_picture; }
    // Name of the picture now shown ("" = none), for the code that decides looks.
    QString pictureName() const { return m_pictureName; }
    void setPictureName(const QString &name) { m_pictureName = name; }

signals:
    void mouseDown(Qt::MouseButton button, QPoint pos);
    void mouseMoved(Qt::MouseButtons buttons, QPoint pos);
    void mouseUp(Qt::MouseButton button, QPoint pos);
    // A left release over the image that was pressed.
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QPixmap m_picture;
    QString m_pictureName;
    bool m_leftDown = false;
};
