// The workspace's project file: saving the operations with the drawing's path, the counters and
// the stock, and loading them back.
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>

#include "cam/ProjectFile.h"
#include "cam_page/CamPage.h"
#include "cam_page/GCodeTextView.h"
#include "controls/UserDialogs.h"
#include "dxf/DxfReader.h"
#include "views/View3D.h"

namespace {

const QString kProjectFilter = QStringLiteral("MavlekCAM-Projekt (*.mavlek);;Alle Dateien (*)");

} // namespace

void TCamPage::Btn_SaveProjectClick()
{
    QString file = FDialogs.SaveFileName(this, QString(), kProjectFilter, QString());
    if (file.isEmpty()) return;
    if (QFileInfo(file).suffix().isEmpty()) file += QStringLiteral(".mavlek");
    SaveProjectToFile(file);
}

void TCamPage::Btn_LoadProjectClick()
{
    const QString file = FDialogs.OpenFileName(this, QString(), kProjectFilter);
    if (file.isEmpty()) return;
    LoadProjectFromFile(file);
}

void TCamPage::SaveProjectToFile(const QString& AFileName)
{
    TCamProject project;
    project.DXFPath = FCurrentDXFPath.toStdString();
    project.NextGroupID = FNextToolpathGroupID;
    project.NextPartNumber = FNextPartNumber;
    project.StockWidth = Edit_StockWidth->text().toStdString();
    project.StockHeight = Edit_StockHeight->text().toStdString();
    project.StockThickness = Edit_StockThickness->text().toStdString();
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
    TCamProject& project = read.Project;
    FCurrentDXFPath = QString::fromStdString(project.DXFPath);
    FNextToolpathGroupID = project.NextGroupID;
    FNextPartNumber = project.NextPartNumber;
    Edit_StockWidth->setText(QString::fromStdString(project.StockWidth));
    Edit_StockHeight->setText(QString::fromStdString(project.StockHeight));
    Edit_StockThickness->setText(QString::fromStdString(project.StockThickness));

    if (!FCurrentDXFPath.isEmpty()) {
        if (QFileInfo::exists(FCurrentDXFPath)) {
            try {
                ReadDXFIntoStore(QFile::encodeName(FCurrentDXFPath).toStdString());
                MavlekOpenGL3D1->SetContours(FDrawingContours);
            } catch (const std::exception& e) {
                FDialogs.ShowMessage(this, QStringLiteral("Could not reload the DXF file: ") +
                                               QString::fromUtf8(e.what()));
            }
        } else {
            FDialogs.ShowMessage(this, QStringLiteral("Note: The original DXF file was not found (") +
                                           FCurrentDXFPath +
                                           QStringLiteral("). The operations will be loaded anyway."));
        }
    }
    Btn_ShowStockClick();

    FOperations = std::move(project.Operations);
    ListBox_Ops->clear();
    for (const TOperationData& op : FOperations)
        ListBox_Ops->addItem(QString::fromStdString(op.Name));
    // What the reader had to put right is said, so a damaged file is never taken for a whole one.
    for (const std::string& note : read.Notes)
        AppendMessage(QString::fromStdString(note));
    if (!FOperations.empty()) {
        ListBox_Ops->setCurrentRow(0);
        ListBox_OpsClick();
    }
    AppendMessage(QStringLiteral("Project loaded: %1 operation(s)").arg(FOperations.size()));
}
