#pragma once
// The one window. It holds all of the program's state: the four picture
// areas, the boxes that store the angles and the reference positions, the
// texture width and the texture dialog. Its handlers are spread over files
// named after the command they carry out.
#include "app/PictureArea.h"
#include "app/PictureDialog.h"
#include "app/TextLabel.h"

#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include <cstdint>

namespace gyrelle::app {

class TForm1 : public QWidget {
    Q_OBJECT
public:
    // Builds the components, then runs FormCreate (the start-up steps).
    explicit TForm1(QWidget* parent = nullptr);

    // Components, in creation order.
    PictureArea* Ima_fish = nullptr; // output image (right half)
    PictureArea* Ima_cyl = nullptr;  // texture (left half)
    PictureArea* Ima_ref = nullptr;  // reference image, over Ima_fish
    TextLabel* Label1 = nullptr;     // "latitude"
    TextLabel* Label2 = nullptr;     // "longitude"
    TextLabel* Label3 = nullptr;     // "scroll"
    PictureArea* Ima_zoom = nullptr; // compare crop, over Ima_cyl, 1:1
    TextLabel* Label4 = nullptr;     // best distance of "Compute"
    TextLabel* Label5 = nullptr;     // "distance"
    QPushButton* Button1 = nullptr;  // "Project"
    QPushButton* Button2 = nullptr;  // "Texture"
    QLineEdit* Edit1 = nullptr;      // name of the second object
    QLineEdit* Edit2 = nullptr;      // name of the first object
    QLineEdit* BegX = nullptr;       // latitude, degrees
    QLineEdit* EndX = nullptr;       // longitude, degrees
    QLineEdit* Edit3 = nullptr;      // scroll, degrees
    QLineEdit* Edit4 = nullptr;      // first object in the texture: x
    QLineEdit* Edit5 = nullptr;      //   y
    QLineEdit* Edit6 = nullptr;      // second object in the texture: x
    QLineEdit* Edit7 = nullptr;      //   y
    QLineEdit* Edit8 = nullptr;      // first object in the reference: x
    QLineEdit* Edit9 = nullptr;      //   y
    QLineEdit* Edit10 = nullptr;     // second object in the reference: x
    QLineEdit* Edit11 = nullptr;     //   y
    QPushButton* Button3 = nullptr;  // "Compute"
    OpenPictureDialog OpenPictureDialog1;

    // Width in pixels of the current texture; 0 while none is loaded.
    int32_t TexWidth = 0;

    // The caption, written only when it changes and brought to the title bar
    // at once, without letting any user input through.
    void setCaption(const QString& text);
    QString caption() const { return windowTitle(); }

    // Repaints the whole window before returning.
    void Refresh();

    // Handlers (each runs through the guard when the event calls it).
    void FormCreate();                                                  // Form1Startup.cpp
    void Button2Click();                                                // Form1Texture.cpp
    void OpenPictureDialog1CanClose(const QString& confirmedName, bool& CanClose); // Form1Texture.cpp
    void Button1Click();                                                // Form1Project.cpp
    void Button3Click();                                                // Form1Compute.cpp
    void Ima_fishMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y); // Form1Compare.cpp
    void Ima_fishMouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);   // Form1Compare.cpp

    // The caption the window is created with.
    static QString InitialCaption();

protected:
    void changeEvent(QEvent* event) override;

private:
    void CreateComponents(); // Form1Layout.cpp
    void ConnectHandlers();
};

} // namespace gyrelle::app
