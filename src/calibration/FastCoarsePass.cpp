// The whole-degree pass without a transcendental function in its inner loop.
//
// The longitude enters the mapping only through the offset C, and C only as
// the last addend of the column sum (see projection/MapToSource.h). So each
// (latitude, scroll, object) is mapped once into a PreMap, 181 × 360 × 2 of
// them, and a candidate is then Trunc(a + C), the wrap, two differences and
// two square roots. The source row does not depend on the longitude at all.
//
// Skipping. With dcA, drA the first object's column and row differences,
// sA = dcA² + drA², and likewise for the second object,
//
//     Dbl(Add(Sqrt(sA), Sqrt(sB))) >= max(|dcA|, |drA|) + max(|dcB|, |drB|)
//
// holds exactly, not just in real arithmetic: sA >= dcA² and sA >= drA² as
// integers (all exact in the 64-bit significand while every difference is
// below 2^30, which is checked); Sqrt is correctly rounded and so monotone,
// and the square root of a perfect square such as drA² is exactly |drA|; Add
// and Dbl round to nearest and so are monotone too, and an integer below 2^53
// is its own rounding. A candidate whose bound is not below the best distance
// can therefore not be a strict improvement, and skipping it changes nothing
// that is shown. Weakened to
// |drA| + |drB| the bound does not depend on the longitude, and as the best
// distance only falls, a candidate that fails it is dropped for good. The
// column differences enter through columnGap, a lower bound formed from
// integers without truncating any column sum; only the candidates that pass
// are finished to their columns and measured in full.
//
// Faults. A pre-map holds its faults; the straight pass would raise one at the
// first candidate that uses it. Rather than replay that point, any held fault
// sends the whole pass back to the straight loop before anything is shown. On
// a texture of width 4 or more no whole-degree pre-map faults.
#include "calibration/CoarsePass.h"

#include "platform/ParallelFor.h"
#include "projection/AngleInputs.h"
#include "projection/MapToSource.h"
#include "projection/MappingTerms.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace gyrelle {

using namespace xm;

namespace {

// Every difference is kept below 2^30, so sums of two stay within 32 bits and
// squares and their sums are exact in 64.
constexpr int64_t kLargestDifference = (int64_t(1) << 30) - 1;

// One (latitude, scroll): what both objects' mappings leave for the longitude.
struct Candidate {
    Extended baseA; // a = (H × lon′) / piX, the column sum before C
    Extended baseB;
    int64_t rowSquareA; // drA²
    int64_t rowSquareB;
    int32_t rowA; // |drA|
    int32_t rowB;
};

int64_t largestColumnDifference(const ReferenceObject& object, int32_t width)
{
    const int64_t column = object.textureColumn;
    return std::max(std::abs(column), std::abs(column - (width - 1)));
}

class CandidateTable {
public:
    CandidateTable(const MappingGeometry& geometry, const ReferencePair& objects,
                   const CoarseGrid& grid)
        : geometry_(geometry), objects_(objects), grid_(grid),
          latitudes_(std::max(0, grid.lastLatitude - grid.firstLatitude + 1)),
          scrolls_(std::max(0, grid.lastScroll - grid.firstScroll + 1)),
          rowA_(rowTerms(geometry.quarter, objects.first.referenceRow)),
          rowB_(rowTerms(geometry.quarter, objects.second.referenceRow))
    {
        for (int32_t i = 0; i < scrolls_; ++i) {
            const Extended sigma = coarseSigma(grid.firstScroll + i);
            columnA_.push_back(columnTerms(geometry.step, sigma, objects.first.referenceColumn));
            columnB_.push_back(columnTerms(geometry.step, sigma, objects.second.referenceColumn));
        }
        for (int32_t i = 0; i < latitudes_; ++i)
            tilts_.push_back(tiltTerms(coarseBeta(grid.firstLatitude + i)));
        candidates_.resize(size_t(latitudes_) * size_t(scrolls_));
        fill();
    }

    bool exact() const { return exact_; }
    int32_t scrolls() const { return scrolls_; }
    size_t size() const { return candidates_.size(); }
    const Candidate& operator[](size_t i) const { return candidates_[i]; }

private:
    // Latitudes are shared out over at most two cores in turn, so both get
    // poles and equator alike. Each latitude writes only its own row of the
    // table, and nothing here throws.
    void fill()
    {
        std::vector<char> exact(size_t(latitudes_), 1);
        parallelFor(latitudes_, std::min(coreCount(), 2u),
                    [&](int64_t lat, unsigned) { exact[size_t(lat)] = fillLatitude(int32_t(lat)); });
        exact_ = std::all_of(exact.begin(), exact.end(), [](char e) { return e != 0; });
    }

    bool fillLatitude(int32_t lat)
    {
        bool exact = true;
        for (int32_t scr = 0; scr < scrolls_; ++scr) {
            const PreMap a = preMap(geometry_, tilts_[lat], columnA_[scr], rowA_);
            const PreMap b = preMap(geometry_, tilts_[lat], columnB_[scr], rowB_);
            const int64_t drA = int64_t(objects_.first.textureRow) - a.row;
            const int64_t drB = int64_t(objects_.second.textureRow) - b.row;
            if (a.fault != HeldFault::None || a.rowFault != HeldFault::None || b.fault != HeldFault::None
                || b.rowFault != HeldFault::None || std::abs(drA) > kLargestDifference
                || std::abs(drB) > kLargestDifference) {
                exact = false;
                continue;
            }
            candidates_[size_t(lat) * size_t(scrolls_) + size_t(scr)] = {
                a.columnBase, b.columnBase, drA * drA, drB * drB, int32_t(std::abs(drA)), int32_t(std::abs(drB))};
        }
        return exact;
    }

    const MappingGeometry geometry_;
    const ReferencePair objects_;
    const CoarseGrid grid_;
    const int32_t latitudes_;
    const int32_t scrolls_;
    const RowTerms rowA_;
    const RowTerms rowB_;
    std::vector<ColumnTerms> columnA_;
    std::vector<ColumnTerms> columnB_;
    std::vector<TiltTerms> tilts_;
    std::vector<Candidate> candidates_;
    bool exact_ = true;
};

// A whole-degree column sum lies in 0 … 2W, where the wrap is one subtraction;
// the general wrap (a 64-bit division) is kept for anything else.
inline int32_t wrappedColumn(Extended base, Extended offset, int32_t width)
{
    const int64_t k = Trunc(Add(base, offset));
    if (k >= 0 && k < 2 * int64_t(width)) return width - 1 - int32_t(k >= width ? k - width : k);
    return wrapColumn(k, width);
}

// What the walk over the candidates needs of one, kept small and in loop order.
struct OpenCandidate {
    uint32_t index;    // into the table: (latitude, scroll) in loop order
    int32_t rowA;      // |drA|
    int32_t rowB;      // |drB|
    int32_t rowBound;  // |drA| + |drB|
    int32_t floorA;    // floor(a) of each object's column base, 0 … W
    int32_t floorB;
};

// A lower bound of |t − column| with integers only. With f = floor(a) and
// g = floor(C), a + C lies in [f + g, f + g + 2), and so does its rounding to
// extended (both ends are representable), so k = Trunc of it is f + g,
// f + g + 1 or f + g + 2. Where those three wrap alike, the column is one of
// three neighbours; where they straddle the wrap the bound gives up (0).
inline int64_t columnGap(int64_t target, int64_t firstK, int64_t width)
{
    int64_t top; // the column of firstK; firstK + 1 and + 2 give top − 1 and top − 2
    if (firstK >= 0 && firstK + 2 < width)
        top = width - 1 - firstK;
    else if (firstK >= width && firstK + 2 < 2 * width)
        top = 2 * width - 1 - firstK;
    else
        return 0;
    return std::max<int64_t>({0, top - 2 - target, target - top});
}

} // namespace

bool fastCoarsePass(const MappingGeometry& geometry, const ReferencePair& objects,
                    const CoarseGrid& grid, SearchPort& port, BestCandidate& best)
{
    const int32_t width = geometry.width;
    const ReferenceObject& a = objects.first;
    const ReferenceObject& b = objects.second;
    if (width < 4 || largestColumnDifference(a, width) > kLargestDifference
        || largestColumnDifference(b, width) > kLargestDifference)
        return false;
    const CandidateTable table(geometry, objects, grid);
    if (!table.exact()) return false;

    std::vector<OpenCandidate> open;
    open.reserve(table.size());
    for (size_t i = 0; i < table.size(); ++i) {
        const Candidate& c = table[i];
        if (!(c.baseA >= 0 && c.baseA <= width && c.baseB >= 0 && c.baseB <= width)) return false;
        open.push_back({uint32_t(i), c.rowA, c.rowB, c.rowA + c.rowB,
                        int32_t(std::floor(c.baseA)), int32_t(std::floor(c.baseB))});
    }

    const uint32_t scrolls = uint32_t(table.scrolls());
    for (int32_t lon = grid.firstLongitude; lon <= grid.lastLongitude; ++lon) {
        port.showStage(SearchStage::FirstPass, firstPassPercent(lon));
        const Extended offset = coarseOffset(width, lon);
        const int64_t floorC = int64_t(std::floor(offset));
        size_t kept = 0;
        for (const OpenCandidate& o : open) {
            // The best distance only falls: a candidate the rows rule out now
            // is out for every later longitude too.
            if (double(o.rowBound) >= best.distance) continue;
            if (&open[kept] != &o) open[kept] = o;
            ++kept;
            const int64_t gapA = columnGap(a.textureColumn, int64_t(o.floorA) + floorC, width);
            const int64_t gapB = columnGap(b.textureColumn, int64_t(o.floorB) + floorC, width);
            if (double(std::max<int64_t>(gapA, o.rowA) + std::max<int64_t>(gapB, o.rowB))
                >= best.distance)
                continue;
            const Candidate& c = table[o.index];
            const int64_t dcA = int64_t(a.textureColumn) - wrappedColumn(c.baseA, offset, width);
            const int64_t dcB = int64_t(b.textureColumn) - wrappedColumn(c.baseB, offset, width);
            const Extended da = Sqrt(Extended(dcA * dcA + c.rowSquareA));
            const Extended db = Sqrt(Extended(dcB * dcB + c.rowSquareB));
            const double distance = Dbl(Add(da, db));
            if (distance < best.distance)
                takeCoarseImprovement(port, best, grid.firstLatitude + int32_t(o.index / scrolls),
                                      lon, grid.firstScroll + int32_t(o.index % scrolls), distance);
        }
        open.resize(kept);
        port.refresh();
    }
    return true;
}

} // namespace gyrelle
