#pragma once
// A 24-bit bitmap texture turned into a BMP file band by band: each band of
// rows is mapped just before it is written, in the file's own row order, so
// the output is never whole in memory and the writing follows the mapping.
#include "platform/AtomicFile.h"
#include "platform/Bitmap.h"
#include "platform/BitmapRows.h"
#include "projection/MappingSetup.h"
#include "projection/PercentReporter.h"

#include <functional>

namespace gyrelle::render {

// The bytes the whole output would be saved as (the output has the
// texture's form: its headers, its rows from H down, each row's bytes past
// its last pixel). For a 24-bit texture and a setup where no pixel can fail;
// progress told as the whole bitmap's loop tells it, ending on its last caption.
// The texture's rows may lie in a file's pages: `checkTexture`, when given,
// throws when they can no longer be trusted, and is called before each band
// goes out and at the end.
void StreamBitmapToBmp(const BitmapRows& texture, const MappingSetup& setup, FileReplacement& file,
                       const ProgressReport& progress, const std::function<void()>& checkTexture = {});

} // namespace gyrelle::render
