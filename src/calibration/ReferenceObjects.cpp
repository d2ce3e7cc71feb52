/*
 * Parses eight window boxes as integers, one at a time, into the pixel positions of the two
 * objects.
 */
#include "calibration/ReferenceObjects.h"

#include "platform/NumberText.h"

namespace gyrelle {

ReferencePair readReferenceObjects(SearchWindow& window)
{
    auto read = [&](SearchBox box) { return StrToInt(window.text(box)); };
    ReferencePair p{};
    // Both texture positions come before either reference position, so the earliest bad text from
    // Edit4 to Edit11 is the one met first.
    p.first.textureColumn = read(SearchBox::Edit4);
    p.first.textureRow = read(SearchBox::Edit5);
    p.second.textureColumn = read(SearchBox::Edit6);
    p.second.textureRow = read(SearchBox::Edit7);
    p.first.referenceColumn = read(SearchBox::Edit8);
    p.first.referenceRow = read(SearchBox::Edit9);
    p.second.referenceColumn = read(SearchBox::Edit10);
    p.second.referenceRow = read(SearchBox::Edit11);
    return p;
}

} // namespace gyrelle
