// "Project": turns the texture through the three angles into the output image.
#include "app/Form1.h"

namespace gyrelle::app {

void TForm1::Button1Click()
{
    // Filled in with the projection command.
}

} // namespace gyrelle::app
