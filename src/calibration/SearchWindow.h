#pragma once
// What the calibration search sees of the window: the boxes it reads and
// writes, the distance label, the caption and the repaint. The search holds no
// copy of any box: it asks for a text at the moment it needs it, so the order
// of reads and writes (and the point where a bad text stops it) is its own.
#include <cstdint>
#include <string>

namespace gyrelle {

enum class SearchBox : uint8_t {
    BegX,   // latitude, degrees
    EndX,   // longitude, degrees
    Edit3,  // scroll, degrees
    Edit4,  // first object in the texture: column
    Edit5,  //   row
    Edit6,  // second object in the texture: column
    Edit7,  //   row
    Edit8,  // first object in the reference: column
    Edit9,  //   row
    Edit10, // second object in the reference: column
    Edit11, //   row
};

enum class SearchLabel : uint8_t {
    Label4, // the best distance
    Label5, // "distance"
};

class SearchWindow {
public:
    virtual ~SearchWindow() = default;
    virtual std::string text(SearchBox box) = 0;
    virtual void setText(SearchBox box, const std::string& text) = 0;
    virtual void setLabelText(SearchLabel label, const std::string& text) = 0;
    virtual void showLabel(SearchLabel label) = 0;
    virtual void setCaption(const std::string& text) = 0;
    // A synchronous repaint: the search never returns to an event loop while it runs.
    virtual void refresh() = 0;
};

} // namespace gyrelle
