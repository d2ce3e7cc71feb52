#pragma once
// Fresh memory costs more than it seems: the system hands out each new page
// only when it is first written, zeroing it then, and on a virtual machine
// that first touch can cost more than decoding the bytes that fill it. A
// decoder that fills a large picture on one core pays for every page on that
// core; while it works, another core can take those faults ahead of it.
#include <cstddef>
#include <cstdint>
#include <functional>

namespace gyrelle {

// Runs fill(), which writes bytes[0 … size) front to back on the calling
// core, while another core (when there is one, and the buffer is large
// enough to be worth it) faults the same pages in ahead of it. The pages'
// contents are not touched by the warming: only fill() writes them. An
// exception from fill() is passed on.
void FillWhileWarmingPages(uint8_t* bytes, size_t size, const std::function<void()>& fill);

} // namespace gyrelle
