// The picture shown, centred on the screen, while the main window loads.
#pragma once

#include <QPixmap>
#include <QWidget>

class SplashScreen final : public QWidget
{
    Q_OBJECT
public:
    explicit SplashScreen(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_picture;
};
