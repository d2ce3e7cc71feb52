// Program entry: the application, the one window (its start-up steps run
// inside its creation), then the event loop until the window is closed.
#include "app/MainWindow.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    gyrelle::app::MainWindow window;

    window.show();
    return application.exec();
}
