#pragma once
// A floating-point fault held back instead of thrown, so that work formed ahead
// of time (per row, per column, per angle) can raise it at exactly the pixel or
// candidate where the straight evaluation order would have met it.
#include "platform/Exceptions.h"

#include <cstdint>

namespace gyrelle {

enum class HeldFault : uint8_t { None, InvalidFloatOperation, ZeroDivide, Overflow };

// Throws the platform exception of a held fault; `fault` must not be None.
[[noreturn]] void raiseFault(HeldFault fault);

inline void raiseIfFault(HeldFault fault)
{
    if (fault != HeldFault::None) raiseFault(fault);
}

// Runs `work` and turns a checked-arithmetic exception into a held fault.
// Costs nothing when nothing is thrown.
template <class Work>
HeldFault captureFault(Work&& work)
{
    try {
        work();
    } catch (const EInvalidFloatOperation&) {
        return HeldFault::InvalidFloatOperation;
    } catch (const EZeroDivide&) {
        return HeldFault::ZeroDivide;
    } catch (const EOverflow&) {
        return HeldFault::Overflow;
    }
    return HeldFault::None;
}

} // namespace gyrelle
