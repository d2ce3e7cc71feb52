#pragma once
// "Project" over plain data: the three angle texts, the texture width, the
// texture and output pictures, the texture's file name and a progress report.
// The window (and any other front end) only reads its boxes, calls this and
// shows the result.
#include "platform/Picture.h"
#include "projection/ProjectionKernel.h"

#include <cstdint>
#include <string>

namespace gyrelle {

// The angle texts exactly as they stand in their boxes (UTF-8).
struct ProjectionTexts {
    std::string latitude;
    std::string longitude;
    std::string scroll;
};

// The command up to its pixels: the latitude and longitude texts parsed and
// held as doubles, the column step (W = 0 is the division by zero, before the
// scroll text is read), the scroll text and sigma. Front ends that map single
// pixels (the command line's "map") set up the mapping through this, so a text
// means the same rotation there as in "Project".
MappingSetup ProjectionSetup(const ProjectionTexts& texts, int32_t width);

// The command without its file: the set-up above, then the pixels column by
// column with their progress captions. For front ends that write the output
// under a name or in a format of their own.
void ProjectPicture(const ProjectionTexts& texts, int32_t width, const Picture& texture,
                    Picture& output, const ProgressReport& progress,
                    const ProjectionOptions& options = {});

// The whole command up to the saved file, in this order: the latitude and
// longitude texts parsed and held as doubles, the column step (W = 0 is the
// division by zero, before the scroll text is read), the scroll text and
// sigma, the pixels column by column with their progress captions, the
// output name, the atomic save. A failure ends it where it happens; what was
// written to `output` stays written. Returns the name of the saved file.
std::string ProjectTexture(const ProjectionTexts& texts, int32_t width, const Picture& texture,
                           Picture& output, const std::string& textureFileName,
                           const ProgressReport& progress, const ProjectionOptions& options = {});

// The texture's name without its last four characters (code points, so a
// name ending in a non-ASCII letter is not cut inside it), then "-" and the
// three texts joined by "-", then ".bmp".
std::string OutputFileName(const std::string& textureFileName, const ProjectionTexts& texts);

} // namespace gyrelle
