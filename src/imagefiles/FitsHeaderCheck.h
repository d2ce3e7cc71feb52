#pragma once
// A look at every header of a FITS file before cfitsio or wcslib is handed
// it. Both copy header values into fixed buffers with the C string
// functions, and a card cut short by a control byte (a NUL above all) or a
// quoted value that never closes sends them past the end of those buffers.
// A header may hold only printable text, so a file whose header holds
// anything else is damaged, and is refused here with the card that shows it.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace gyrelle::imagefiles {

// Whether a card's quoted value, if it has one, ends with its closing quote
// inside the card ('' being a quote within the text).
bool quotedValueCloses(std::string_view card);

// Up to `length` bytes from `offset`, fewer only at the end.
using FitsBytesAt = std::function<size_t(uint64_t offset, uint8_t* into, size_t length)>;

// Walks the headers from the first to the last (each data unit skipped by
// the size its header gives) and says what is wrong with the first that
// cannot be handed on, or nothing. A header that does not give the size of
// its data is such a fault. Bytes that do not start as a FITS file does,
// and a walk that cannot go on (a header cut short, data past the end of
// the file) end without a fault: the library's own reading then says what
// is wrong.
std::optional<std::string> fitsHeaderFault(const FitsBytesAt& bytesAt, uint64_t size);

} // namespace gyrelle::imagefiles
