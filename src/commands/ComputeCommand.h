#pragma once
// "Compute" for a front end that keeps its angles and reference positions in
// text boxes, as the window does: the search's questions become box reads,
// its reports become box texts, the distance label and the caption.
#include "calibration/CalibrationSearch.h"
#include "commands/DecimalSeparator.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

namespace gyrelle {

// The eleven boxes "Compute" reads or writes.
enum class ComputeBox : uint8_t {
    Latitude,          // degrees
    Longitude,         // degrees
    Scroll,            // degrees
    TextureObject1X,   // first object, column in the texture
    TextureObject1Y,   // first object, row in the texture
    TextureObject2X,   // second object, column in the texture
    TextureObject2Y,   // second object, row in the texture
    ReferenceObject1X, // first object, column in the reference image
    ReferenceObject1Y, // first object, row in the reference image
    ReferenceObject2X, // second object, column in the reference image
    ReferenceObject2Y, // second object, row in the reference image
};

// The eight position boxes in the order they are read: texture positions
// first, then reference positions, each object's column before its row.
inline constexpr ComputeBox kPositionReadOrder[8] = {
    ComputeBox::TextureObject1X,   ComputeBox::TextureObject1Y,   ComputeBox::TextureObject2X,
    ComputeBox::TextureObject2Y,   ComputeBox::ReferenceObject1X, ComputeBox::ReferenceObject1Y,
    ComputeBox::ReferenceObject2X, ComputeBox::ReferenceObject2Y};

// Parses the eight positions with StrToInt, asking for each text in the order
// above; the first text that is not an integer stops it with its message.
ReferencePair ParseReferenceObjects(const std::function<std::string(ComputeBox)>& textOf);

// The caption for a stage: "First pass:" and the percentage then "%",
// "Second pass", "Ready to project".
std::string SearchCaption(SearchStage stage, int64_t percent);

// What a front end with boxes offers the command.
class ComputeBoxes {
public:
    virtual ~ComputeBoxes() = default;
    virtual std::string text(ComputeBox box) = 0;
    virtual void setText(ComputeBox box, const std::string& text) = 0;
    // The best distance as text, beside its "distance" label; both become
    // visible if they were not.
    virtual void showDistance(const std::string& text) = 0;
    virtual void setCaption(const std::string& text) = 0;
    virtual void refresh() = 0;
};

// The search's port over such boxes (the order of reads and faults is laid
// out in ComputeCommand.cpp).
class BoxesSearchPort : public SearchPort {
public:
    BoxesSearchPort(ComputeBoxes& boxes, DecimalSeparator separator)
        : boxes_(boxes), separator_(std::move(separator))
    {
    }

    ReferencePair readObjects() override;
    int32_t readCentre(SearchAngle angle) override;
    void showStage(SearchStage stage, int64_t percent) override;
    void showCoarseBest(int32_t latitude, int32_t longitude, int32_t scroll,
                        double distance) override;
    void showDistance(double distance) override;
    void showResult(Extended latitude, Extended longitude, Extended scroll) override;
    void refresh() override;

private:
    ComputeBoxes& boxes_;
    DecimalSeparator separator_;
};

// The whole command over the boxes.
void ComputeAngles(int32_t width, ComputeBoxes& boxes, const DecimalSeparator& separator);

} // namespace gyrelle
