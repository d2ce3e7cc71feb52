/*
 * Keeps the throws out of line, so the inline arithmetic needs no exception types.
 */
#include "ExtendedMath.h"

#include "Exceptions.h"

namespace gyrelle {

void raiseInvalidFloatOperation() { throw EInvalidFloatOperation(); }
void raiseZeroDivide() { throw EZeroDivide(); }
void raiseOverflow() { throw EOverflow(); }

} // namespace gyrelle
