/*
 * Adapts OpenEXR's reads and writes to positioned byte sources and sinks. While an attribute map
 * is held, a read is tested against it before the source is touched. A write is split at the
 * furthest byte written, so that seeking back patches earlier output. Both streams remember
 * failure in a member: exrGuarded consults the reader's flag, and rethrowFailure raises the
 * writer's kept exception once the library has closed the file.
 */
#include "imagefiles/ExrStreams.h"

#include "imagefiles/ImageFileError.h"
#include "platform/AtomicFile.h"
#include "platform/Exceptions.h"

#include <Iex.h>

#include <algorithm>
#include <iterator>
#include <new>

namespace gyrelle::imagefiles {

ExrInputStream::ExrInputStream(ByteSource& source) : Imf::IStream("EXR"), source_(source), size_(source.size()) {}

void ExrInputStream::checkInStep(uint64_t position, size_t n) const
{
    // The last attribute starting at or before `position`.
    const auto after = std::upper_bound(attributes_.begin(), attributes_.end(), position,
                                        [](uint64_t p, const Attribute& a) { return p < a.start; });
    bool inStep = true;
    if (after != attributes_.begin() && position < std::prev(after)->end) {
        const Attribute& a = *std::prev(after);
        // With sizeField 24 and end 46, the value starts at 28: 18 bytes there pass, 19 do not.
        // Four bytes pass at 24 but not at 25.
        if (position >= a.sizeField + 4)
            inStep = position + n <= a.end;
        else
            inStep = (n == 1 && position < a.sizeField) || (position == a.sizeField && n == 4);
    } else {
        inStep = n == 1; // the NUL that ends a header, or a part list's end
    }
    if (!inStep)
        throw Iex::InputExc("header read out of step");
}

bool ExrInputStream::read(char c[], int n)
{
    if (n < 0)
        throw Iex::InputExc("negative read");
    if (!attributes_.empty())
        checkInStep(position_, size_t(n));
    const size_t got = source_.readAt(position_, reinterpret_cast<uint8_t*>(c), size_t(n));
    position_ += got;
    if (got < size_t(n)) {
        // Never reset, not even by seekg or clear, so a later library error on this stream also
        // counts as truncation.
        endReached_ = true;
        throw Iex::InputExc("end of file");
    }
    return position_ < size_;
}

ExrOutputStream::ExrOutputStream(FileSink& sink) : Imf::OStream("EXR"), sink_(sink) {}

void ExrOutputStream::write(const char c[], int n)
{
    try {
        const auto* bytes = reinterpret_cast<const uint8_t*>(c);
        size_t size = size_t(std::max(n, 0));
        if (position_ > end_)
            throw Exception("EXR: a write past the end of what was written");
        if (position_ < end_) {
            // With end_ 100 and position_ 90, 30 bytes split into 10 overwritten and 20 appended,
            // leaving end_ at 120.
            const size_t over = size_t(std::min<uint64_t>(size, end_ - position_));
            sink_.overwrite(position_, bytes, over);
            position_ += over;
            bytes += over;
            size -= over;
        }
        if (size > 0) {
            sink_.write(bytes, size);
            position_ += size;
            end_ = position_;
        }
    } catch (...) {
        // The first failure is kept, as later ones may only follow from it.
        if (!failure_)
            failure_ = std::current_exception();
        throw;
    }
}

void ExrOutputStream::rethrowFailure() const
{
    if (failure_)
        std::rethrow_exception(failure_);
}

int exrLinesPerChunk(ExrCompression c)
{
    switch (c) {
    case ExrCompression::Zip:
    case ExrCompression::Pxr24: return 16;
    case ExrCompression::Piz:
    case ExrCompression::B44:
    case ExrCompression::B44a:
    case ExrCompression::Dwaa: return 32;
    case ExrCompression::Dwab: return 256;
    default: return 1;
    }
}

void exrGuarded(const ExrInputStream* stream, const char* damage, const std::function<void()>& work)
{
    try {
        work();
    } catch (const Exception&) {
        throw;
    } catch (const std::bad_alloc&) {
        // bad_alloc is itself a std::exception, so it must be caught before the general handler,
        // which would report damage.
        throw EOutOfMemory();
    } catch (const std::exception&) {
        if (stream && stream->endReached())
            failTruncated(FileKind::Exr);
        failDamaged(FileKind::Exr, damage);
    }
}

} // namespace gyrelle::imagefiles
