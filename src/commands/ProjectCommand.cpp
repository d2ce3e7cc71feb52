// "Project", step by step. The order below is what the user sees when
// something is wrong, so it is kept in this one place:
//
//   read                          fault that can end the command there
//   1. latitude text → double     not a number (EConvertError); beyond a double (EOverflow)
//   2. longitude text → double    the same
//   3. column step 2π/W           no texture, W = 0 (EZeroDivide): the scroll text is not read
//   4. scroll text → sigma        not a number; sigma beyond a double (EOverflow)
//   5. pixels, columns outer,     W = 2 or 3, or a pixel outside the mapping's domain
//      caption per column         (EInvalidFloatOperation); a picture without a bitmap,
//                                 at the first pixel
//   6. output name, save          the file cannot be created or written
//
// Nothing is rolled back: the captions and pixels stay as far as they got,
// and a file exists only once the save has completed. The file is opened
// before step 5 (AtomicFile.h), yet a file that cannot be created is still
// told at step 6, after the pixels.
#include "commands/ProjectCommand.h"

#include "commands/NumberText.h"
#include "platform/AtomicFile.h"
#include "platform/Exceptions.h"
#include "platform/Utf8.h"
#include "projection/AngleInputs.h"

#include <exception>
#include <optional>
#include <vector>

namespace gyrelle {

std::string ProgressCaption(int64_t percent) { return IntToStr(percent) + "%"; }

std::string OutputFileName(const std::string& textureFileName, const AngleTexts& angles)
{
    // Find where each code point starts, then drop the last four.
    std::vector<size_t> starts;
    for (size_t at = 0; at < textureFileName.size();) {
        starts.push_back(at);
        at += utf8::codePointLength(textureFileName, at);
    }
    const size_t keep = starts.size() > 4 ? starts[starts.size() - 4] : 0;
    return textureFileName.substr(0, keep) + "-" + angles.latitude + "-" + angles.longitude + "-"
           + angles.scroll + ".bmp";
}

MappingSetup ParseMappingSetup(const AngleTexts& angles, const DecimalSeparator& separator,
                               int32_t width)
{
    const double latitude = xm::Dbl(StrToFloat(angles.latitude, separator));
    const double longitude = xm::Dbl(StrToFloat(angles.longitude, separator));
    // The step comes before the scroll text: with no texture (W = 0) the
    // division by zero is what the user hears about, whatever the scroll says.
    const MappingGeometry geometry = mappingGeometry(width, ColumnStep(width));
    const Extended scroll = StrToFloat(angles.scroll, separator);
    const AngleInputs inputs = projectionAngleInputs(width, latitude, longitude, scroll);
    return MappingSetup::from(geometry, inputs);
}

void ProjectPicture(const AngleTexts& angles, const DecimalSeparator& separator, int32_t width,
                    const Picture& texture, Picture& output, const CaptionReport& captions,
                    const ProjectionOptions& options)
{
    const MappingSetup setup = ParseMappingSetup(angles, separator, width);
    ProjectPixels(setup, texture, output,
                  [&captions](int64_t percent) {
                      if (captions) captions(ProgressCaption(percent));
                  },
                  options);
}

std::string ProjectTexture(const AngleTexts& angles, const DecimalSeparator& separator,
                           int32_t width, const Picture& texture, Picture& output,
                           const std::string& textureFileName, const CaptionReport& captions,
                           const ProjectionOptions& options)
{
    const MappingSetup setup = ParseMappingSetup(angles, separator, width);
    // The texts as they stand in the boxes, not the numbers read from them:
    // the name says what the user typed.
    const std::string name = OutputFileName(textureFileName, angles);

    // The file is opened before the pixels, so that its temporary is in
    // place while they are made and writing it costs no second pass. A
    // target that cannot be created is still told after the pixels, as the
    // last fault: the user learns of a fault in the pixels first, finds the
    // caption at the column reached, and the output complete in memory when
    // only the file failed, whether the folder was unwritable from the start
    // or not.
    std::optional<FileReplacement> file;
    std::exception_ptr cannotCreate;
    try {
        file.emplace(name);
    } catch (const EFCreateError&) {
        cannotCreate = std::current_exception();
    }
    ProjectPixels(setup, texture, output,
                  [&captions](int64_t percent) {
                      if (captions) captions(ProgressCaption(percent));
                  },
                  options);
    if (cannotCreate)
        std::rethrow_exception(cannotCreate);
    output.bitmap().save(*file);
    return name;
}

} // namespace gyrelle
