#include "projection/HeldFault.h"

#include <cstdlib>

namespace gyrelle {

void raiseFault(HeldFault fault)
{
    switch (fault) {
    case HeldFault::InvalidFloatOperation: throw EInvalidFloatOperation();
    case HeldFault::ZeroDivide: throw EZeroDivide();
    case HeldFault::Overflow: throw EOverflow();
    case HeldFault::None: break;
    }
    std::abort(); // a caller raised "no fault": a logic error, not a user-facing one
}

} // namespace gyrelle
