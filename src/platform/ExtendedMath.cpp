#include "ExtendedMath.h"

#include "Exceptions.h"

namespace gyrelle {

void raiseInvalidOp() { throw EInvalidOp(); }
void raiseZeroDivide() { throw EZeroDivide(); }
void raiseOverflow() { throw EOverflow(); }

} // namespace gyrelle
