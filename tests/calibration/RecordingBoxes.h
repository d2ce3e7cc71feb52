#pragma once
// A stand-in for the window's boxes: held as texts, and every read, write,
// distance shown, caption and repaint recorded in order, so that two searches
// can be compared event for event and a failure point can be seen exactly.
// The search runs through the same port over boxes the window uses.
#include "commands/ComputeCommand.h"
#include "platform/Exceptions.h"

#include <array>
#include <string>
#include <vector>

namespace gyrelle::test {

inline const char* boxName(ComputeBox box)
{
    static const char* const names[] = {
        "latitude",          "longitude",         "scroll",            "textureObject1X",
        "textureObject1Y",   "textureObject2X",   "textureObject2Y",   "referenceObject1X",
        "referenceObject1Y", "referenceObject2X", "referenceObject2Y"};
    return names[size_t(box)];
}

// The start texts of the window's boxes, in ComputeBox order.
inline const std::array<std::string, 11> kStartTexts = {
    "27,1", "122,9", "347,1", "2964", "1384", "669", "1269", "1085", "1810", "1926", "554"};

class RecordingBoxes : public ComputeBoxes {
public:
    std::array<std::string, 11> boxes = kStartTexts;
    DecimalSeparator separator; // "."; the window's start texts want ","
    std::string distance;
    bool distanceShown = false;
    std::string caption = "Gyrelle";
    std::vector<std::string> events;

    std::string& box(ComputeBox b) { return boxes[size_t(b)]; }

    std::string text(ComputeBox b) override
    {
        events.push_back(std::string("read ") + boxName(b));
        return box(b);
    }
    void setText(ComputeBox b, const std::string& text) override
    {
        events.push_back(std::string(boxName(b)) + "=" + text);
        box(b) = text;
    }
    void showDistance(const std::string& text) override
    {
        events.push_back("distance=" + text);
        distance = text;
        distanceShown = true;
    }
    void setCaption(const std::string& text) override
    {
        events.push_back("caption " + text);
        caption = text;
    }
    void refresh() override { events.push_back("refresh"); }

    // The events that start with prefix, in order.
    std::vector<std::string> eventsStartingWith(const std::string& prefix) const
    {
        std::vector<std::string> found;
        for (const std::string& e : events)
            if (e.rfind(prefix, 0) == 0) found.push_back(e);
        return found;
    }
};

// Runs a search over the boxes; a failure becomes the last event, with its message.
template <class Search>
const std::vector<std::string>& recordRun(RecordingBoxes& boxes, Search&& search)
{
    BoxesSearchPort port(boxes, boxes.separator);
    try {
        search(port);
    } catch (const Exception& e) {
        boxes.events.push_back("throw " + e.message());
    }
    return boxes.events;
}

} // namespace gyrelle::test
