// "Compute": searches the angles that carry both reference objects home.
#include "app/Form1.h"

namespace gyrelle::app {

void TForm1::Button3Click()
{
    // Filled in with the calibration search.
}

} // namespace gyrelle::app
