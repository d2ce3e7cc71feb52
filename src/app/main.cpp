#include <QApplication>
#include <QLabel>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QLabel window("Gyrelle 1.3");
    window.show();
    return app.exec();
}
