#pragma once
// "Project" from the texts the user typed: the three angle texts, the texture
// width, the texture and output pictures, the texture's file name and a
// caption report. The window and the command line read their own inputs, call
// this and show the result.
#include "commands/DecimalSeparator.h"
#include "platform/Picture.h"
#include "projection/MappingSetup.h"
#include "projection/ProjectionKernel.h"

#include <cstdint>
#include <functional>
#include <string>

namespace gyrelle {

// The angle texts exactly as they stand in their boxes (UTF-8).
struct AngleTexts {
    std::string latitude;
    std::string longitude;
    std::string scroll;
};

// Told each new progress caption ("0%" … "100%") once, in column order.
using CaptionReport = std::function<void(const std::string& caption)>;

// The percentage, then "%", with no space.
std::string ProgressCaption(int64_t percent);

// The mapping set up from the texts: the latitude and longitude parsed and
// held as doubles, the column step (W = 0 is the division by zero, before the
// scroll text is read), then the scroll text and sigma. Front ends that map
// single pixels (the command line's "map") set up through this, so a text
// means the same rotation there as in "Project".
MappingSetup ParseMappingSetup(const AngleTexts& angles, const DecimalSeparator& separator,
                               int32_t width);

// The command without its file: the set-up above, then the pixels column by
// column with their progress captions. For front ends that write the output
// under a name or in a format of their own.
void ProjectPicture(const AngleTexts& angles, const DecimalSeparator& separator, int32_t width,
                    const Picture& texture, Picture& output, const CaptionReport& captions,
                    const ProjectionOptions& options = {});

// The whole command up to the saved file (the order of its steps and faults
// is laid out in ProjectCommand.cpp). A failure ends it where it happens; what
// was written to `output` stays written. Returns the name of the saved file.
std::string ProjectTexture(const AngleTexts& angles, const DecimalSeparator& separator,
                           int32_t width, const Picture& texture, Picture& output,
                           const std::string& textureFileName, const CaptionReport& captions,
                           const ProjectionOptions& options = {});

// The texture's name without its last four characters (code points, so a
// name ending in a non-ASCII letter is not cut inside it), then "-" and the
// three texts joined by "-", then ".bmp".
std::string OutputFileName(const std::string& textureFileName, const AngleTexts& angles);

} // namespace gyrelle
