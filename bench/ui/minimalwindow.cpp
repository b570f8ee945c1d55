// The yardstick for start-up time: a Qt Widgets program showing an empty window of the gadget's size.
#include <QApplication>
#include <QWidget>

#include <cstdio>

namespace {
class Empty final : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_reported) {
            m_reported = true;
            std::fputs("main window shown\n", stderr);
            std::fflush(stderr);
        }
    }
    bool m_reported = false;
};
} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Empty window;
    window.setWindowTitle(QStringLiteral("minimal"));
    window.setFixedSize(539, 552);
    window.show();
    return app.exec();
}
