#pragma once
// A floating-point fault held back instead of thrown, so that work formed ahead
// of time (per row, per column, per angle) can raise it at exactly the pixel or
// candidate where the straight evaluation order would have met it.
#include "platform/Exceptions.h"

#include <cstdint>

namespace gyrelle {

enum class MapFault : uint8_t { None, InvalidOp, ZeroDivide, Overflow };

// Throws the platform exception of a held fault; `fault` must not be None.
[[noreturn]] void raiseFault(MapFault fault);

inline void raiseIfFault(MapFault fault)
{
    if (fault != MapFault::None) raiseFault(fault);
}

// Runs `work` and turns a checked-arithmetic exception into a held fault.
// Costs nothing when nothing is thrown.
template <class Work>
MapFault captureFault(Work&& work)
{
    try {
        work();
    } catch (const EInvalidOp&) {
        return MapFault::InvalidOp;
    } catch (const EZeroDivide&) {
        return MapFault::ZeroDivide;
    } catch (const EOverflow&) {
        return MapFault::Overflow;
    }
    return MapFault::None;
}

} // namespace gyrelle
