#pragma once
// A stand-in for the window: boxes held as texts, and every read, write,
// caption and repaint recorded in order, so that two searches can be compared
// event for event and a failure point can be seen exactly.
#include "calibration/SearchWindow.h"

#include <array>
#include <string>
#include <vector>

namespace gyrelle::test {

inline const char* boxName(SearchBox box)
{
    static const char* const names[] = {"BegX",  "EndX",  "Edit3", "Edit4",  "Edit5", "Edit6",
                                        "Edit7", "Edit8", "Edit9", "Edit10", "Edit11"};
    return names[size_t(box)];
}

inline const char* labelName(SearchLabel label)
{
    return label == SearchLabel::Label4 ? "Label4" : "Label5";
}

// The start texts of the window's boxes.
inline const std::array<std::string, 11> kStartTexts = {
    "27,1", "122,9", "347,1", "2964", "1384", "669", "1269", "1085", "1810", "1926", "554"};

class RecordingWindow : public SearchWindow {
public:
    std::array<std::string, 11> boxes = kStartTexts;
    std::string label4;
    bool label4Shown = false;
    bool label5Shown = false;
    std::string caption = "Gyrelle";
    std::vector<std::string> events;

    std::string& box(SearchBox b) { return boxes[size_t(b)]; }

    std::string text(SearchBox b) override
    {
        events.push_back(std::string("read ") + boxName(b));
        return box(b);
    }
    void setText(SearchBox b, const std::string& text) override
    {
        events.push_back(std::string(boxName(b)) + "=" + text);
        box(b) = text;
    }
    void setLabelText(SearchLabel label, const std::string& text) override
    {
        events.push_back(std::string(labelName(label)) + "=" + text);
        if (label == SearchLabel::Label4) label4 = text;
    }
    void showLabel(SearchLabel label) override
    {
        events.push_back(std::string("show ") + labelName(label));
        (label == SearchLabel::Label4 ? label4Shown : label5Shown) = true;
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

} // namespace gyrelle::test

#include "platform/Exceptions.h"

namespace gyrelle::test {

// Runs a search on the window; a failure becomes the last event, with its message.
template <class Search>
const std::vector<std::string>& recordRun(RecordingWindow& window, Search&& search)
{
    try {
        search(window);
    } catch (const Exception& e) {
        window.events.push_back("throw " + e.message());
    }
    return window.events;
}

} // namespace gyrelle::test
