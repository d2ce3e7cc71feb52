// The whole-degree pass without a transcendental function in its inner loop.
//
// The longitude enters the mapping only through the offset C, and C only as
// the last addend of the column sum (see projection/MapToSource.h). So each
// (latitude, scroll, object) is mapped once into a PreMap, 181 × 360 × 2 of
// them, and a candidate is then Trunc(a + C), the wrap, two differences and
// two square roots. The source row does not depend on the longitude at all.
//
// Skipping. For a candidate with row differences drA and drB,
//
//     Dbl(Add(Sqrt(sA), Sqrt(sB))) >= |drA| + |drB|
//
// holds exactly, not just in real arithmetic: sA = dcA² + drA² >= drA² as
// integers (both exact in the 64-bit significand while every difference is
// below 2^31, which is checked); Sqrt is correctly rounded and so monotone,
// and Sqrt(drA²) is exactly |drA|; Add and Dbl round to nearest and so are
// monotone too, and an integer below 2^53 is its own rounding. A candidate
// whose row bound is not below the best distance can therefore not be a
// strict improvement, and skipping it changes nothing that is shown. The
// best distance only falls during the pass, so a candidate skipped once can
// be dropped for every later longitude.
//
// Faults. A pre-map holds its faults; the straight pass would raise one at the
// first candidate that uses it. Rather than replay that point, any held fault
// sends the whole pass back to the straight loop before anything is shown. On
// a texture of width 4 or more no whole-degree pre-map faults.
#include "calibration/CoarsePass.h"

#include "projection/EntryQuantities.h"
#include "projection/MapToSource.h"
#include "projection/MappingTerms.h"

#include <algorithm>
#include <cstdlib>
#include <numeric>
#include <thread>
#include <vector>

namespace gyrelle {

using namespace xm;

namespace {

// Every difference stays below this, so squares and their sum are exact in 64 bits.
constexpr int64_t kLargestDifference = 2147483647;

// One (latitude, scroll): what both objects' mappings leave for the longitude.
struct Candidate {
    Extended baseA; // a = (H × lon′) / piX, the column sum before C
    Extended baseB;
    int64_t rowSquareA; // drA²
    int64_t rowSquareB;
    int64_t rowBound; // |drA| + |drB|, a lower bound of the distance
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
    // Latitudes are dealt out in turn, so both halves get poles and equator
    // alike. Each worker writes only its own rows of the table.
    void fill()
    {
        const unsigned workers = std::clamp(std::thread::hardware_concurrency(), 1u, 2u);
        std::vector<char> exact(workers, 1);
        std::vector<std::thread> threads;
        for (unsigned w = 1; w < workers; ++w)
            threads.emplace_back([&, w] { exact[w] = fillLatitudes(w, workers); });
        exact[0] = fillLatitudes(0, workers);
        for (std::thread& t : threads) t.join();
        exact_ = std::all_of(exact.begin(), exact.end(), [](char e) { return e != 0; });
    }

    bool fillLatitudes(unsigned first, unsigned stride)
    {
        bool exact = true;
        for (int32_t lat = int32_t(first); lat < latitudes_; lat += int32_t(stride))
            for (int32_t scr = 0; scr < scrolls_; ++scr) {
                const PreMap a = preMap(geometry_, tilts_[lat], columnA_[scr], rowA_);
                const PreMap b = preMap(geometry_, tilts_[lat], columnB_[scr], rowB_);
                const int64_t drA = int64_t(objects_.first.textureRow) - a.row;
                const int64_t drB = int64_t(objects_.second.textureRow) - b.row;
                if (a.fault != MapFault::None || a.rowFault != MapFault::None
                    || b.fault != MapFault::None || b.rowFault != MapFault::None
                    || std::abs(drA) > kLargestDifference || std::abs(drB) > kLargestDifference) {
                    exact = false;
                    continue;
                }
                candidates_[size_t(lat) * size_t(scrolls_) + size_t(scr)] =
                    {a.columnBase, b.columnBase, drA * drA, drB * drB, std::abs(drA) + std::abs(drB)};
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

} // namespace

bool fastCoarsePass(const MappingGeometry& geometry, const ReferencePair& objects,
                    const CoarseGrid& grid, SearchWindow& window, BestCandidate& best)
{
    const int32_t width = geometry.width;
    const ReferenceObject& a = objects.first;
    const ReferenceObject& b = objects.second;
    if (width < 4 || largestColumnDifference(a, width) > kLargestDifference
        || largestColumnDifference(b, width) > kLargestDifference)
        return false;
    const CandidateTable table(geometry, objects, grid);
    if (!table.exact()) return false;

    // Candidates still able to win, in loop order: latitude, then scroll.
    std::vector<uint32_t> open(table.size());
    std::iota(open.begin(), open.end(), 0u);
    for (int32_t lon = grid.firstLongitude; lon <= grid.lastLongitude; ++lon) {
        window.setCaption(firstPassCaption(lon));
        const Extended offset = coarseOffset(width, lon);
        size_t kept = 0;
        for (const uint32_t index : open) {
            const Candidate& c = table[index];
            if (double(c.rowBound) >= best.distance) continue;
            open[kept++] = index;
            const int64_t dcA = int64_t(a.textureColumn) - sourceColumn(c.baseA, offset, width);
            const int64_t dcB = int64_t(b.textureColumn) - sourceColumn(c.baseB, offset, width);
            const Extended da = Sqrt(Extended(dcA * dcA + c.rowSquareA));
            const Extended db = Sqrt(Extended(dcB * dcB + c.rowSquareB));
            const double distance = Dbl(Add(da, db));
            if (distance < best.distance) {
                const int32_t lat = grid.firstLatitude + int32_t(index / uint32_t(table.scrolls()));
                const int32_t scr = grid.firstScroll + int32_t(index % uint32_t(table.scrolls()));
                takeCoarseImprovement(window, best, lat, lon, scr, distance);
            }
        }
        open.resize(kept);
        window.refresh();
    }
    return true;
}

} // namespace gyrelle
