#pragma once
// The one window. It holds all of the program's state: the four picture
// areas, the boxes that store the angles and the reference positions, the
// texture width and the texture dialog. Its handlers are thin (read the boxes,
// call a command, show the result) and spread over files named after what
// they do.
#include "app/PictureArea.h"
#include "app/PickedPositions.h"
#include "app/ProjectChoices.h"
#include "app/TextureDialog.h"
#include "app/TextLabel.h"
#include "commands/DecimalSeparator.h"

#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include <cstdint>
#include <functional>

class QMenu;

namespace gyrelle::app {

class MainWindow : public QWidget {
    Q_OBJECT
public:
    // Builds the controls, then runs startUp.
    explicit MainWindow(QWidget* parent = nullptr);

    // Controls, in creation order (later picture areas and labels lie over earlier ones).
    PictureArea* outputPicture = nullptr;     // the projection's output (right half)
    PictureArea* texturePicture = nullptr;    // the texture (left half)
    PictureArea* referencePicture = nullptr;  // the reference image, over outputPicture
    TextLabel* latitudeLabel = nullptr;       // "latitude"
    TextLabel* longitudeLabel = nullptr;      // "longitude"
    TextLabel* scrollLabel = nullptr;         // "scroll"
    PictureArea* zoomPicture = nullptr;       // the 1:1 compare crop, over texturePicture
    TextLabel* distanceLabel = nullptr;       // the best distance "Compute" reached
    TextLabel* distanceTitle = nullptr;       // "distance", beside it
    QPushButton* projectButton = nullptr;     // "Project"
    QPushButton* textureButton = nullptr;     // "Texture"
    QLineEdit* object2Name = nullptr;         // name of the second object; nothing reads it
    QLineEdit* object1Name = nullptr;         // name of the first object; nothing reads it
    QLineEdit* latitudeBox = nullptr;         // latitude of the rotation, degrees
    QLineEdit* longitudeBox = nullptr;        // longitude of the rotation, degrees
    QLineEdit* scrollBox = nullptr;           // scroll of the rotation, degrees
    QLineEdit* textureObject1X = nullptr;     // first object, column in the texture
    QLineEdit* textureObject1Y = nullptr;     // first object, row in the texture
    QLineEdit* textureObject2X = nullptr;     // second object, column in the texture
    QLineEdit* textureObject2Y = nullptr;     // second object, row in the texture
    QLineEdit* referenceObject1X = nullptr;   // first object, column in the reference image
    QLineEdit* referenceObject1Y = nullptr;   // first object, row in the reference image
    QLineEdit* referenceObject2X = nullptr;   // second object, column in the reference image
    QLineEdit* referenceObject2Y = nullptr;   // second object, row in the reference image
    QPushButton* computeButton = nullptr;     // "Compute"
    TextureDialog textureDialog;          // chooses the texture; holds its file name
    TextureDialog referenceDialog;        // chooses another reference image; holds its file name

    // The menu of the left half (a right press there, where a press does
    // nothing else): the actions beyond the 26 controls, each with the
    // shortcut it shows. MainWindowMenu.cpp
    QMenu* leftHalfMenu = nullptr;

    // "Project with…": the choices of its dialog, kept until the program
    // closes (it keeps nothing between runs), and the dialog's runner for
    // tests (empty: exec()).
    ProjectChoices projectChoices;
    std::function<void(class ProjectWithDialog&)> projectWithRunner;
    std::function<void(class PreciseAnglesDialog&)> preciseAnglesRunner;
    std::function<void(class PickDialog&)> pickRunner;

    // Positions picked with the mouse, to a fraction of a pixel, while their
    // boxes still hold what the pick wrote.
    PickedPositions pickedPositions;

    // Width in pixels of the current texture; 0 while none is loaded.
    int32_t textureWidth = 0;

    // The separator the number boxes are read and written with: the user's
    // locale's, read at start and again whenever the settings change.
    gyrelle::DecimalSeparator decimalSeparator = gyrelle::LocaleDecimalSeparator();

    // The caption, written only when it changes and brought to the title bar
    // at once, without letting any user input through.
    void setCaption(const QString& text);
    QString caption() const { return windowTitle(); }

    // Repaints the whole window before returning.
    void repaintNow();

    // Handlers (each runs through the guard when its event calls it).
    void startUp();                                                     // MainWindowStartup.cpp
    void chooseTexture();                                               // MainWindowTexture.cpp
    void loadChosenTexture(const QString& confirmedName, bool& canClose); // MainWindowTexture.cpp
    void project();                                                     // MainWindowProject.cpp
    void projectWith();                                                 // MainWindowProject.cpp
    void openTexture(const QString& fileName);                          // MainWindowTexture.cpp
    void chooseReference();                                             // MainWindowTexture.cpp
    void openReference(const QString& fileName);                        // MainWindowTexture.cpp
    void showTextureAgain();                                            // MainWindowMenu.cpp
    void preciseAngles();                                               // MainWindowSolve.cpp
    void pickObject(int object);                                        // MainWindowPick.cpp
    void compute();                                                     // MainWindowCompute.cpp
    // A press on the output shows the reference and its crop, the release the
    // output and its crop (x, y relative to outputPicture). MainWindowCompare.cpp
    void showReferenceCrop(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);
    void showOutputCrop(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);

    // The caption the window is created with.
    static QString initialCaption();

    // Whether the current texture is a PNG, JPEG or TIFF file, which the
    // window shows at 8 bits and projects from the file at its own depth.
    bool textureIsRaster() const;

protected:
    void changeEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override; // MainWindowMenu.cpp
    void dragEnterEvent(QDragEnterEvent* event) override;     // MainWindowMenu.cpp
    void dropEvent(QDropEvent* event) override;               // MainWindowMenu.cpp

private:
    void createControls(); // MainWindowLayout.cpp
    void createMenu();     // MainWindowMenu.cpp
    void connectHandlers();
    // Runs a handler through the guard, one command at a time.
    void runCommand(void (MainWindow::*handler)());
    void runCommand(const std::function<void()>& handler);
    // Reads a picture for the window; a large one shows "Reading NAME…" in
    // the caption meanwhile, and the caption returns afterwards.
    gyrelle::Picture readShowingCaption(const QString& fileName);
    // Projects the texture file through the pipeline both front ends share
    // and shows the output in the right half.
    void projectFile(const ProjectChoices& choices, const std::string& outputName);

    bool commandRunning_ = false;
};

} // namespace gyrelle::app
