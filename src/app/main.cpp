// Program entry: the application, the one window (its start-up steps run
// inside its creation), then the event loop until the window is closed.
#include "app/Form1.h"
#include "platform/DecimalSeparator.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    gyrelle::ReadDecimalSeparatorFromLocale();

    gyrelle::app::TForm1 Form1;

    Form1.show();
    return application.exec();
}
