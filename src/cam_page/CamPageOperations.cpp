// The workspace's operations on screen: passes in the 3D view, the cached G-code in the
// preview, "Show All", export, hand-placed tabs and the hand-over to the machine page.
#include <QFile>
#include <QListWidget>
#include <QPushButton>

#include "cam/CamWorkspace.h"
#include "cam_page/BackgroundWork.h"
#include "cam_page/CamPage.h"
#include "cam_page/GCodeTextView.h"
#include "cam_page/ValueListEditor.h"
#include "common/AtomicFile.h"
#include "controls/UserDialogs.h"
#include "views/View3D.h"

namespace {

const QString kNoGCodeToSave =
    QStringLiteral("There is no GCode to save yet. Please check that depth/drill depth > 0 is entered.");
const QString kSelectOperationFirst = QStringLiteral("Please select an operation from the list first.");

} // namespace

void TCamPage::ShowOperationInViewer(int Idx, bool AKeepView)
{
    if (Idx < 0 || Idx >= int(FOperations.size())) return;
    MavlekOpenGL3D1->SetToolpathPasses(BuildOperationPasses(FOperations[size_t(Idx)]), AKeepView);
    UpdateGCodePreview(Idx);
}

void TCamPage::UpdateGCodePreview(int Idx)
{
    if (Idx < 0 || Idx >= int(FOperations.size())) {
        FGCodeMemo->SetText(std::string());
        return;
    }
    TOperationData& op = FOperations[size_t(Idx)];
    if (!op.CachedGCodeValid) {
        // A large operation takes a while: it is generated on a thread of its own from a copy.
        TOperationData work = op;
        work.CachedGCodeText.clear();
        const std::optional<std::string> text =
            RunWithProgress<std::string>(this, QStringLiteral("Generating G-code..."), [work]() mutable {
                UpdateGCodeCache(work);
                return std::move(work.CachedGCodeText);
            });
        if (!text) {
            FGCodeMemo->SetText("G-code preview - cancelled");
            return;
        }
        op.CachedGCodeText = *text;
        op.CachedGCodeValid = true;
        ++GCodeGenerations;
    }
    FGCodeMemo->SetText(op.CachedGCodeText);
}

void TCamPage::Btn_ShowAllOpsClick()
{
    if (FOperations.empty()) {
        FDialogs.ShowMessage(this, QStringLiteral("There are no operations yet."));
        return;
    }
    TToolpathPassList all;
    for (const TOperationData& op : FOperations) {
        TToolpathPassList passes = BuildOperationPasses(op);
        all.insert(all.end(), std::make_move_iterator(passes.begin()), std::make_move_iterator(passes.end()));
    }
    MavlekOpenGL3D1->SetToolpathPasses(all, false);
}

void TCamPage::Btn_ExportGCodeClick()
{
    const int row = SelectedRow();
    if (row < 0) {
        FDialogs.ShowMessage(this, kSelectOperationFirst);
        return;
    }
    if (IsDrillingOperation(FOperations[size_t(row)]))
        SaveDrillParamsToOperation(row);
    else
        SaveParamsToOperation(row);
    const std::string& text = FGCodeMemo->Text();
    if (FGCodeMemo->LineCount() == 0 || FGCodeMemo->Line(0) == QLatin1String(NoGCodePlaceholder)) {
        FDialogs.ShowMessage(this, kNoGCodeToSave);
        return;
    }
    const QString name = QString::fromStdString(FOperations[size_t(row)].Name) + QStringLiteral(".nc");
    const QString file = FDialogs.SaveFileName(this, QString(), QString(), name);
    if (file.isEmpty()) return;
    // Every line of the preview, each ending CR LF.
    std::string out;
    out.reserve(text.size() + 2);
    for (std::size_t i = 0; i < FGCodeMemo->LineCount(); ++i) {
        out += FGCodeMemo->Line(i).toStdString();
        out += "\r\n";
    }
    WriteFileAtomically(QFile::encodeName(file).toStdString(), out);
}

void TCamPage::Btn_ToMachineClick()
{
    const int row = SelectedRow();
    if (row < 0) {
        FDialogs.ShowMessage(this, kSelectOperationFirst);
        return;
    }
    UpdateGCodePreview(row);
    const TOperationData& op = FOperations[size_t(row)];
    if (!op.CachedGCodeValid || op.CachedGCodeText.starts_with(NoGCodePlaceholder)) {
        FDialogs.ShowMessage(this, kNoGCodeToSave);
        return;
    }
    emit ProgramForMachine(QString::fromStdString(op.Name), op.CachedGCodeText);
}

void TCamPage::Btn_EditTabsClick()
{
    if (!Btn_EditTabs->isChecked()) {
        MavlekOpenGL3D1->SetTabEditMode(false);
        return;
    }
    MavlekOpenGL3D1->SetTabEditMode(true);
    const int row = SelectedRow();
    QString refusal;
    if (row < 0)
        refusal = kSelectOperationFirst;
    else if (TabModeFromWord(VLE_Params->Value(QStringLiteral("Tab mode")).toStdString()) != TTabMode::Manual)
        refusal = QStringLiteral("Please set \"Tab mode\" to \"Manual\" to place tabs by hand.");
    else if (FOperations[size_t(row)].Toolpaths.empty())
        refusal = QStringLiteral("This operation has no toolpath.");
    if (!refusal.isEmpty()) {
        FDialogs.ShowMessage(this, refusal);
        Btn_EditTabs->setChecked(false);
        MavlekOpenGL3D1->SetTabEditMode(false);
        return;
    }
    const TOperationData& op = FOperations[size_t(row)];
    MavlekOpenGL3D1->SetTabEditContour(op.Toolpaths.front());
    MavlekOpenGL3D1->SetTabFractions(op.TabFractions);
}

void TCamPage::MavlekOpenGL3D1TabsChanged()
{
    const int row = SelectedRow();
    if (row < 0) return;
    TOperationData& op = FOperations[size_t(row)];
    op.TabFractions = MavlekOpenGL3D1->GetTabFractions();
    op.CachedGCodeValid = false;
    ShowOperationInViewer(row, true);
}
