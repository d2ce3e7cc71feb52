#pragma once
// Bands of rows made on some cores and taken, in order, by one consumer (an
// encoder, which often has a single stream): the maker goes ahead of the
// taker by up to a few bands, so that neither waits for the other at every
// band, as a lockstep of "make the next while the last is taken" does
// whenever the two take unequal times.
#include <cstdint>
#include <functional>

namespace gyrelle {

// Calls make(band, slot) for bands 0 … count − 1, in order and one at a time,
// and take(band, slot) for each band once it is made, in the same order, one
// at a time, on the calling thread (so that what take tells, progress among it, comes from the
// thread that called); slot is band mod `slots`, and band b is made only once
// band b − slots has been taken, so a caller keeps `slots` buffers. A helper
// thread of ParallelFor.h makes the bands ahead (make may use more threads
// itself); a band no helper has taken up when its turn comes is made by the
// calling thread, so with no helper at all every band is made and then taken
// there. A failure in either stops both, and is thrown once both have stopped
// (the maker's, should both fail).
void RunBandPipeline(int64_t count, int slots, const std::function<void(int64_t band, int slot)>& make,
                     const std::function<void(int64_t band, int slot)>& take);

} // namespace gyrelle
