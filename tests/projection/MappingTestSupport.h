#pragma once
// Shared by the mapping tests: angles formed the way each caller forms them,
// and the outcome of a mapping (a pixel or a fault) as one comparable value.
#include "projection/AngleInputs.h"
#include "projection/HeldFault.h"
#include "projection/MapToSource.h"

#include <cstdlib>
#include <ostream>
#include <string>

namespace gyrelle::test {

// How the angles enter: as the projection parses them, or as the calibration's
// whole degrees or tenths.
enum class Form { Projection, Coarse, Fine };

// The projection parses each text to extended; latitude and longitude are then
// held as doubles, the scroll stays extended until sigma is formed.
inline AngleInputs angleInputsFrom(Form form, int32_t width, const std::string& lat,
                                   const std::string& lon, const std::string& scr)
{
    switch (form) {
    case Form::Projection:
        return projectionAngleInputs(width, double(std::strtold(lat.c_str(), nullptr)),
                                     double(std::strtold(lon.c_str(), nullptr)),
                                     std::strtold(scr.c_str(), nullptr));
    case Form::Coarse:
        return coarseAngleInputs(width, std::stoi(lat), std::stoi(lon), std::stoi(scr));
    case Form::Fine:
        return fineAngleInputs(width, std::stoi(lat), std::stoi(lon), std::stoi(scr));
    }
    std::abort();
}

struct Outcome {
    SourcePixel pixel{-1, -1};
    HeldFault fault = HeldFault::None;
    friend bool operator==(const Outcome&, const Outcome&) = default;
};

inline std::ostream& operator<<(std::ostream& os, const Outcome& o)
{
    static const char* names[] = {"none", "invalid op", "zero divide", "overflow"};
    if (o.fault != HeldFault::None) return os << "fault " << names[int(o.fault)];
    return os << "(" << o.pixel.column << ", " << o.pixel.row << ")";
}

template <class Work>
Outcome outcomeOf(Work&& work)
{
    Outcome o;
    o.fault = captureFault([&] { o.pixel = work(); });
    return o;
}

inline Outcome pixelAt(int32_t column, int32_t row) { return {{column, row}, HeldFault::None}; }
inline Outcome faultOf(HeldFault fault) { return {{-1, -1}, fault}; }

} // namespace gyrelle::test
