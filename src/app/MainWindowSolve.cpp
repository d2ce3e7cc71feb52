// "Precise angles…": the rotation solved in closed form from the objects, to
// a small fraction of a pixel, where "Compute" searches a 0.1° grid.
#include "app/MainWindow.h"

#include "app/PreciseAnglesDialog.h"
#include "commands/SolveCommand.h"

#include <QFile>

namespace gyrelle::app {

namespace {
std::string text(const QString& s) { return s.toStdString(); }
} // namespace

void MainWindow::preciseAngles()
{
    const QLineEdit* const boxes[2][4] = {
        {textureObject1X, textureObject1Y, referenceObject1X, referenceObject1Y},
        {textureObject2X, textureObject2Y, referenceObject2X, referenceObject2Y},
    };
    const QLineEdit* const names[2] = {object1Name, object2Name};
    std::vector<ObjectRow> rows;
    for (size_t i = 0; i < 2; ++i)
        rows.push_back({names[i]->text(), {boxes[i][0]->text(), boxes[i][1]->text(), boxes[i][2]->text(),
                                           boxes[i][3]->text()}});

    PreciseAnglesDialog dialog(this, rows, 2);
    // An objects file is the command line's too: its numbers are written
    // with ".", whatever the window's notation, which the table then shows.
    dialog.readObjectsFile = [this](const QString& fileName) {
        std::vector<ObjectRow> read;
        const auto shown = [this](const std::string& t) {
            return QString::fromStdString(t).replace(QLatin1Char('.'),
                                                     QString::fromStdString(decimalSeparator.text()));
        };
        for (const gyrelle::SolveObject& o :
             gyrelle::ReadObjectsFile(QFile::encodeName(fileName).toStdString(), gyrelle::DecimalSeparator()))
            read.push_back({QString::fromStdString(o.name),
                            {shown(o.texts[0]), shown(o.texts[1]), shown(o.texts[2]), shown(o.texts[3])}});
        return read;
    };
    dialog.onSolve = [this](const std::vector<ObjectRow>& table) {
        gyrelle::SolveRequest request;
        request.width = textureWidth;
        request.separator = decimalSeparator;
        for (size_t i = 0; i < table.size(); ++i) {
            const ObjectRow& row = table[i];
            const std::string name = text(row.name);
            gyrelle::SolveObject object = gyrelle::ReadSolveObject(
                name, i < 2 ? std::to_string(i + 1) : name,
                {text(row.positions[0]), text(row.positions[1]), text(row.positions[2]), text(row.positions[3])},
                decimalSeparator);
            // A position picked with the mouse keeps its fraction while its
            // boxes hold what the pick wrote.
            if (i < 2) {
                const int number = int(i) + 1;
                if (auto p = pickedPositions.point(number, PickSide::Texture, row.positions[0], row.positions[1]))
                    object.texture = *p;
                if (auto p = pickedPositions.point(number, PickSide::Reference, row.positions[2], row.positions[3]))
                    object.reference = *p;
            }
            request.objects.push_back(object);
        }
        const gyrelle::SolveAnswer answer = gyrelle::SolveAngles(request);
        latitudeBox->setText(QString::fromStdString(answer.latitude));
        longitudeBox->setText(QString::fromStdString(answer.longitude));
        scrollBox->setText(QString::fromStdString(answer.scroll));
        SolvedRows solved;
        for (const long double r : answer.residuals)
            solved.residuals.push_back(QString::fromStdString(gyrelle::FixedText(r, 3, decimalSeparator)));
        solved.summary = QStringLiteral("latitude %1, longitude %2, scroll %3; RMS residual %4 px")
                             .arg(QString::fromStdString(answer.latitude), QString::fromStdString(answer.longitude),
                                  QString::fromStdString(answer.scroll), QString::fromStdString(answer.rms));
        // Below a hundredth of a pixel the positions agree; above a pixel
        // one of them is most likely mistyped or picked on another star.
        return solved;
    };
    if (preciseAnglesRunner)
        preciseAnglesRunner(dialog);
    else
        dialog.exec();
}

} // namespace gyrelle::app
