// The compare view: blinking the reference against the output while a button is held.
#include "app/Form1.h"

namespace gyrelle::app {

void TForm1::Ima_fishMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)
{
    // Filled in with the compare view (press: reference crop).
    (void)Button, (void)Shift, (void)X, (void)Y;
}

void TForm1::Ima_fishMouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)
{
    // Filled in with the compare view (release: output crop).
    (void)Button, (void)Shift, (void)X, (void)Y;
}

} // namespace gyrelle::app
