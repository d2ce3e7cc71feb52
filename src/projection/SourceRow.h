#pragma once
// A segment of an output row and where each of its pixels comes from: what the
// indexer hands the sampler.
#include <cstdint>

namespace gyrelle {

// Output pixels (x0 + i, y) for 0 ≤ i < count take texture pixel
// (column[i], row[i]): the integers the mapping truncates its values to. A
// filter that wants the continuous position (texture pixel k covers
// [k, k + 1)) will find it beside these once the indexer forms it.
struct SourceRow {
    int32_t y;
    int32_t x0;
    int32_t count;
    const int32_t* column;
    const int32_t* row;
};

} // namespace gyrelle
