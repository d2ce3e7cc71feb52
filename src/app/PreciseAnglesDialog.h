#pragma once
// "Precise angles…": the objects the rotation is solved from (the two of the
// position boxes, and more from an objects file), the angles found and each
// object's residual in pixels, so that a mistyped position stands out.
#include <QDialog>
#include <QString>

#include <array>
#include <functional>
#include <vector>

class QLabel;
class QPushButton;
class QTableWidget;

namespace gyrelle::app {

// One object as the table shows it: its name and its four position texts
// (texture x, y, reference x, y).
struct ObjectRow {
    QString name;
    std::array<QString, 4> positions;
};

// What a solve gives the table: each object's residual text, and a line
// saying what was found.
struct SolvedRows {
    std::vector<QString> residuals;
    QString summary;
};

class PreciseAnglesDialog : public QDialog {
    Q_OBJECT
public:
    // The first `fixedRows` rows mirror the window's boxes and cannot be
    // edited here; rows read from a file can.
    PreciseAnglesDialog(QWidget* parent, const std::vector<ObjectRow>& rows, int fixedRows);

    std::vector<ObjectRow> rows() const;
    void addRows(const std::vector<ObjectRow>& rows);

    // Solves the rows, puts the angles where they belong and returns what the
    // table shows; a failure is shown over the dialog, which stays open.
    std::function<SolvedRows(const std::vector<ObjectRow>&)> onSolve;
    // Reads the objects of a file, their texts in the window's notation.
    std::function<std::vector<ObjectRow>(const QString& fileName)> readObjectsFile;

    void solve();
    // Adds the objects of a file after the rows there are ("Add objects
    // file…" asks for its name); a file that cannot be read is shown over the
    // dialog and adds nothing.
    void addObjectsFile(const QString& fileName);

    QTableWidget* table = nullptr;
    QLabel* summary = nullptr;
    QPushButton* solveButton = nullptr;
    QPushButton* addFileButton = nullptr;

private:
    int fixedRows_;
};

} // namespace gyrelle::app
