// Program entry: hands over to the application shell.
#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setObjectName(QStringLiteral("searchGadget"));
    window.setWindowTitle(QStringLiteral("Trawlix"));
    window.setFixedSize(539, 552);
    window.show();
    return app.exec();
}
