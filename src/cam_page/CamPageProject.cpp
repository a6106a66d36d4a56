// The workspace's project file: saving the operations with the drawing's path, the counters and
// the stock, and loading them back.
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>

#include <algorithm>

#include "cam/ProjectFile.h"
#include "cam_page/CamPage.h"
#include "cam_page/GCodeTextView.h"
#include "controls/UserDialogs.h"
#include "dxf/DxfReader.h"
#include "views/View3D.h"

namespace {

// The same filter serves both the save dialog and the open dialog.
QString ProjectFilter()
{
    return QCoreApplication::translate("TCamPage", "MavlekCAM-Projekt (*.mavlek);;Alle Dateien (*)");
}

} // namespace

void TCamPage::ChooseAndSaveProject()
{
    QString file = FDialogs.SaveFileName(this, QString(), ProjectFilter(), QString());
    if (file.isEmpty()) return;
    // A name typed without a suffix gets ".mavlek", so "part" becomes "part.mavlek"; a name with
    // any suffix is kept as typed.
    if (QFileInfo(file).suffix().isEmpty()) file += QStringLiteral(".mavlek");
    SaveProjectToFile(file);
}

void TCamPage::ChooseAndLoadProject()
{
    const QString file = FDialogs.OpenFileName(this, QString(), ProjectFilter());
    if (file.isEmpty()) return;
    LoadProjectFromFile(file);
}

// The stock sizes are saved as the text in their edits, not as parsed numbers. The operations are
// copied whole, cached G-code fields included.
void TCamPage::SaveProjectToFile(const QString& AFileName)
{
    TCamProject project;
    project.DXFPath = FDrawingPath.toStdString();
    project.NextGroupID = FNextToolpathGroupID;
    project.NextPartNumber = FNextPartNumber;
    project.StockWidth = FStockWidthEdit->text().toStdString();
    project.StockHeight = FStockHeightEdit->text().toStdString();
    project.StockThickness = FStockThicknessEdit->text().toStdString();
    project.Operations = FOperations;
    SaveProjectFile(QFile::encodeName(AFileName).toStdString(), project);
}

void TCamPage::LoadProjectFromFile(const QString& AFileName)
{
    // Nothing changes before the file is read and known to be a project.
    TProjectReadResult read = ReadProjectFile(QFile::encodeName(AFileName).toStdString());
    if (!read.IsProjectFile) {
        FDialogs.ShowMessage(this, QString::fromLatin1(NotAProjectFileMessage));
        return;
    }
    // A damaged file is named at once, and what could be read replaces the work only if the
    // user agrees.
    if (!read.Notes.empty()) {
        QString notes;
        // At most five notes are listed in the question. With 8 notes, five are listed and "(3
        // more in the message list)" is added; all eight reach the message list if loading goes
        // on.
        const std::size_t shown = std::min<std::size_t>(read.Notes.size(), 5);
        for (std::size_t i = 0; i < shown; ++i)
            notes += QStringLiteral("\n- ") + QString::fromStdString(read.Notes[i]);
        if (read.Notes.size() > shown)
            notes += tr("\n(%1 more in the message list)").arg(read.Notes.size() - shown);
        if (!FDialogs.Confirm(this, tr("The project file %1 is damaged:%2\nLoad what could be read?")
                                        .arg(QFileInfo(AFileName).fileName(), notes))) {
            AppendMessage(tr("Project not loaded: %1 is damaged.").arg(QFileInfo(AFileName).fileName()));
            return;
        }
    }
    TCamProject& project = read.Project;
    // From here on the file's values replace the page's state, and the stock texts go back into
    // their edits exactly as they were saved.
    FDrawingPath = QString::fromStdString(project.DXFPath);
    FNextToolpathGroupID = project.NextGroupID;
    FNextPartNumber = project.NextPartNumber;
    FStockWidthEdit->setText(QString::fromStdString(project.StockWidth));
    FStockHeightEdit->setText(QString::fromStdString(project.StockHeight));
    FStockThicknessEdit->setText(QString::fromStdString(project.StockThickness));

    // An empty drawing path skips the reload. A missing file or a read error is only reported, and
    // the operations are loaded in every case.
    if (!FDrawingPath.isEmpty()) {
        if (QFileInfo::exists(FDrawingPath)) {
            try {
                ReadDrawingContours(QFile::encodeName(FDrawingPath).toStdString(), FDrawingContours);
                FView->SetContours(FDrawingContours);
            } catch (const std::exception& e) {
                FDialogs.ShowMessage(this,
                                     tr("Could not reload the DXF file: ") + QString::fromUtf8(e.what()));
            }
        } else {
            FDialogs.ShowMessage(this, tr("Note: The original DXF file was not found (") + FDrawingPath +
                                           tr("). The operations will be loaded anyway."));
        }
    }
    ShowStock();

    // The list widget is rebuilt with one row per loaded operation in file order, so list rows and
    // FOperations indexes match again.
    FOperations = std::move(project.Operations);
    FOperationList->clear();
    for (const TOperationData& op : FOperations)
        FOperationList->addItem(QString::fromStdString(op.Name));
    // What the reader had to put right is said, so a damaged file is never taken for a whole one.
    for (const std::string& note : read.Notes)
        AppendMessage(QString::fromStdString(note));
    // The first operation is selected and shown; an empty project leaves nothing selected.
    if (!FOperations.empty()) {
        FOperationList->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
        ShowSelectedOperation();
    }
    AppendMessage(tr("Project loaded: %1 operation(s)").arg(FOperations.size()));
}
