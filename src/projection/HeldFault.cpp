#include "projection/MapFault.h"

#include <cstdlib>

namespace gyrelle {

void raiseFault(MapFault fault)
{
    switch (fault) {
    case MapFault::InvalidOp: throw EInvalidOp();
    case MapFault::ZeroDivide: throw EZeroDivide();
    case MapFault::Overflow: throw EOverflow();
    case MapFault::None: break;
    }
    std::abort(); // a caller raised "no fault": a logic error, not a user-facing one
}

} // namespace gyrelle
