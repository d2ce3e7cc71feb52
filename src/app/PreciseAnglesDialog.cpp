/*
 * Shows named objects with their position texts in a table and hands those texts, unparsed, to a
 * solver supplied from outside. addRows fills the table both at construction and after a file is
 * read; solve gathers the cells again through rows(), passes them to onSolve and writes the
 * residuals and summary that come back. The two callbacks are set after construction. Without
 * readObjectsFile a chosen file adds nothing, and without onSolve a solve only clears the old
 * results.
 */
#include "app/PreciseAnglesDialog.h"

#include "app/HandlerGuard.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace gyrelle::app {

namespace {
// The four positions must stay consecutive and in the order of ObjectRow::positions, since they
// are reached as TextureX + i. Columns stands last and so equals the column count.
enum Column { Name, TextureX, TextureY, ReferenceX, ReferenceY, Residual, Columns };
} // namespace

PreciseAnglesDialog::PreciseAnglesDialog(QWidget* parent, const std::vector<ObjectRow>& rows, int fixedRows)
    : QDialog(parent), fixedRows_(fixedRows)
{
    setObjectName(QStringLiteral("preciseAnglesDialog"));
    setWindowTitle(QStringLiteral("Precise angles"));
    resize(620, 300);

    table = new QTableWidget(0, Columns, this);
    table->setHorizontalHeaderLabels({QStringLiteral("object"), QStringLiteral("texture x"),
                                      QStringLiteral("texture y"), QStringLiteral("reference x"),
                                      QStringLiteral("reference y"), QStringLiteral("residual (px)")});
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->verticalHeader()->setVisible(false);
    addRows(rows);

    summary = new QLabel(this);
    summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    solveButton = new QPushButton(QStringLiteral("Solve"), this);
    addFileButton = new QPushButton(QStringLiteral("Add objects file\u2026"), this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->addButton(addFileButton, QDialogButtonBox::ActionRole);
    buttons->addButton(solveButton, QDialogButtonBox::ActionRole);
    solveButton->setDefault(true);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(solveButton, &QPushButton::clicked, this, &PreciseAnglesDialog::solve);
    connect(addFileButton, &QPushButton::clicked, this, [this] {
        const QString name = QFileDialog::getOpenFileName(this, QStringLiteral("Objects file"), QString(),
                                                          QStringLiteral("Objects (*.txt);;All files (*)"));
        if (!name.isEmpty())
            addObjectsFile(name);
    });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Objects (a whole number names a pixel and stands for its "
                                                "centre; the first rows are the window's boxes):"),
                                 this));
    layout->addWidget(table, 1);
    layout->addWidget(summary);
    layout->addWidget(buttons);
}

void PreciseAnglesDialog::addRows(const std::vector<ObjectRow>& rows)
{
    for (const ObjectRow& row : rows) {
        const int r = table->rowCount();
        table->insertRow(r);
        // Every cell gets an item, even an empty one: rows() and solve() use what table->item
        // returns without a null check.
        auto put = [&](int column, const QString& text, bool editable) {
            auto* item = new QTableWidgetItem(text);
            Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
            if (editable)
                flags |= Qt::ItemIsEditable;
            item->setFlags(flags);
            table->setItem(r, column, item);
        };
        // r counts from the top of the whole table, not of this batch. With two fixed rows, the
        // first object of a file lands at r = 2 and is editable.
        const bool editable = r >= fixedRows_;
        put(Name, row.name, editable);
        for (int i = 0; i < 4; ++i)
            put(TextureX + i, row.positions[size_t(i)], editable);
        put(Residual, QString(), false);
    }
}

std::vector<ObjectRow> PreciseAnglesDialog::rows() const
{
    std::vector<ObjectRow> rows;
    for (int r = 0; r < table->rowCount(); ++r) {
        ObjectRow row;
        row.name = table->item(r, Name)->text();
        for (int i = 0; i < 4; ++i)
            row.positions[size_t(i)] = table->item(r, TextureX + i)->text();
        rows.push_back(row);
    }
    return rows;
}

void PreciseAnglesDialog::addObjectsFile(const QString& fileName)
{
    // The file is read completely before addRows starts, so an exception from the reader leaves
    // the table as it was.
    RunGuarded(this, [&] {
        if (readObjectsFile)
            addRows(readObjectsFile(fileName));
    });
}

void PreciseAnglesDialog::solve()
{
    RunGuarded(this, [this] {
        // Old results go first, so that a solve that throws does not leave residuals of earlier
        // positions beside the edited ones.
        for (int r = 0; r < table->rowCount(); ++r)
            table->item(r, Residual)->setText(QString());
        summary->clear();
        if (!onSolve)
            return;
        const SolvedRows solved = onSolve(rows());
        // The shorter of the two counts ends the loop: with three rows and two residuals, the
        // third row stays blank.
        for (int r = 0; r < table->rowCount() && size_t(r) < solved.residuals.size(); ++r)
            table->item(r, Residual)->setText(solved.residuals[size_t(r)]);
        summary->setText(solved.summary);
    });
}

} // namespace gyrelle::app
