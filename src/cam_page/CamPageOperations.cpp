// The workspace's operations on screen: passes in the 3D view, the cached G-code in the
// preview, "Show All", export, hand-placed tabs and the hand-over to the machine page.
#include <QCoreApplication>
#include <QFile>
#include <QListWidget>
#include <QPushButton>

#include <algorithm>

#include "cam/CamWorkspace.h"
#include "cam/JobProgram.h"
#include "cam_page/BackgroundWork.h"
#include "cam_page/CamPage.h"
#include "cam_page/GCodeTextView.h"
#include "cam_page/ValueListEditor.h"
#include "common/AtomicFile.h"
#include "controls/UserDialogs.h"
#include "views/View3D.h"

namespace {

// Looked up when shown, so that they come in the language installed by then.
QString NoGCodeToSave()
{
    return QCoreApplication::translate(
        "TCamPage", "There is no GCode to save yet. Please check that depth/drill depth > 0 is entered.");
}
QString SelectOperationFirst()
{
    return QCoreApplication::translate("TCamPage", "Please select an operation from the list first.");
}

} // namespace

// Out-of-range indexes are ignored without a message. AKeepView goes straight to the view's
// SetToolpathPasses: StoreEditedTabs passes true here, while ShowAllOperations calls the view with
// false.
void TCamPage::ShowOperationInView(int Idx, bool AKeepView)
{
    if (Idx < 0 || Idx >= int(FOperations.size())) return;
    FView->SetToolpathPasses(BuildOperationPasses(FOperations[size_t(Idx)]), AKeepView);
    FView->SetTabMarkers(OperationTabCentres(FOperations[size_t(Idx)]));
    UpdateGCodePreview(Idx);
}

// An index outside FOperations empties the preview. Otherwise the preview shows the operation's
// cached G-code, which is generated first when CachedGCodeValid is false.
void TCamPage::UpdateGCodePreview(int Idx)
{
    if (Idx < 0 || Idx >= int(FOperations.size())) {
        FGCodePreview->SetText(std::string());
        return;
    }
    TOperationData& op = FOperations[size_t(Idx)];
    if (!op.CachedGCodeValid) {
        // A large operation takes a while: it is generated on a thread of its own from a copy.
        TOperationData work = op;
        work.CachedGCodeText.clear();
        const std::optional<std::shared_ptr<const std::string>> text =
            RunWithProgress<std::shared_ptr<const std::string>>(this, tr("Generating G-code..."),
                                                                [work]() mutable {
                                                                    UpdateGCodeCache(work);
                                                                    return work.CachedGCodeText.Shared();
                                                                });
        // An empty optional means the progress run gave no result. The cache is left invalid, so
        // the next call tries to generate again.
        if (!text) {
            FGCodePreview->SetText(tr("G-code preview - cancelled").toStdString());
            return;
        }
        // The result is stored and marked valid only here. FGCodeGenerations therefore counts only
        // the generations that finished, one per cache miss.
        op.CachedGCodeText = TSharedText(*text);
        op.CachedGCodeValid = true;
        ++FGCodeGenerations;
    }
    // After a cache hit this is the only step taken, so moving back and forth between operations
    // does not generate again.
    FGCodePreview->SetText(op.CachedGCodeText.Shared()); // the cache's own text, not a copy
}

// Every operation's passes are appended to one list in list order. Unlike ShowOperationInView,
// this sets no tab markers and leaves the G-code preview untouched.
void TCamPage::ShowAllOperations()
{
    if (FOperations.empty()) {
        FDialogs.ShowMessage(this, tr("There are no operations yet."));
        return;
    }
    TToolpathPassList all;
    for (const TOperationData& op : FOperations) {
        TToolpathPassList passes = BuildOperationPasses(op);
        all.insert(all.end(), std::make_move_iterator(passes.begin()), std::make_move_iterator(passes.end()));
    }
    FView->SetToolpathPasses(all, false);
}

// What gets written is the preview's text, taken line by line. The grid's parameters are stored
// into the selected operation before that.
void TCamPage::ExportGCode()
{
    const int row = SelectedRow();
    if (row < 0) {
        FDialogs.ShowMessage(this, SelectOperationFirst());
        return;
    }
    // Drilling and milling operations take their parameters from different grids, so the store
    // that matches the operation's kind is chosen.
    if (IsDrillingOperation(FOperations[size_t(row)]))
        StoreDrillingParameters(row);
    else
        StoreMillingParameters(row);
    const std::string& text = FGCodePreview->Text();
    if (FGCodePreview->LineCount() == 0 || FGCodePreview->Line(0) == QLatin1String(NoGCodePlaceholder)) {
        FDialogs.ShowMessage(this, NoGCodeToSave());
        return;
    }
    // The operation's name plus ".nc" is offered as the default file name; for example, "Pocket 1"
    // gives "Pocket 1.nc".
    const QString name = QString::fromStdString(FOperations[size_t(row)].Name) + QStringLiteral(".nc");
    const QString file = FDialogs.SaveFileName(this, QString(), QString(), name);
    // An empty name from the dialog ends the export without writing anything.
    if (file.isEmpty()) return;
    // Every line of the preview, each ending CR LF.
    std::string out;
    out.reserve(text.size() + 2);
    // Line ends are rebuilt whatever they were in the preview. For example, a text "G0\nG1" is
    // written as "G0\r\nG1\r\n".
    for (std::size_t i = 0; i < FGCodePreview->LineCount(); ++i) {
        out += FGCodePreview->Line(i).toStdString();
        out += "\r\n";
    }
    // QFile::encodeName turns the name into the file system's local 8-bit form, which is what the
    // std::string path parameter receives.
    WriteFileAtomically(QFile::encodeName(file).toStdString(), out);
}

// Unlike ExportGCode, this sends the operation's cached text rather than the preview lines, and it
// does not store the grid's values first.
void TCamPage::SendToMachine()
{
    const int row = SelectedRow();
    if (row < 0) {
        FDialogs.ShowMessage(this, SelectOperationFirst());
        return;
    }
    UpdateGCodePreview(row);
    const TOperationData& op = FOperations[size_t(row)];
    // The cache can still be invalid at this point if the generation just started was cancelled. A
    // text that starts with the placeholder means the operation produced no G-code.
    if (!op.CachedGCodeValid || op.CachedGCodeText.starts_with(NoGCodePlaceholder)) {
        FDialogs.ShowMessage(this, NoGCodeToSave());
        return;
    }
    emit ProgramForMachine(QString::fromStdString(op.Name), op.CachedGCodeText);
}

// Driven by the checkable button; unchecking it just leaves tab-edit mode. Checking it enters the
// mode first and then tests, in order: a selected row, "Tab mode" set to Manual in the grid, and a
// toolpath in the operation. The first failed test is reported, and both the button and the mode
// are reset.
void TCamPage::ToggleTabEditing()
{
    if (!FEditTabsButton->isChecked()) {
        FView->SetTabEditMode(false);
        return;
    }
    FView->SetTabEditMode(true);
    const int row = SelectedRow();
    QString refusal;
    if (row < 0)
        refusal = SelectOperationFirst();
    else if (TabModeFromWord(FMillingParameters->Value(QStringLiteral("Tab mode")).toStdString()) !=
             TTabMode::Manual)
        refusal = tr("Please set \"Tab mode\" to \"Manual\" to place tabs by hand.");
    else if (FOperations[size_t(row)].Toolpaths.empty())
        refusal = tr("This operation has no toolpath.");
    if (!refusal.isEmpty()) {
        FDialogs.ShowMessage(this, refusal);
        FEditTabsButton->setChecked(false);
        FView->SetTabEditMode(false);
        return;
    }
    const TOperationData& op = FOperations[size_t(row)];
    // Only the first toolpath becomes the contour the tabs are placed on. The operation's stored
    // fractions are shown as the starting tabs.
    FView->SetTabEditContour(op.Toolpaths.front());
    FView->SetTabFractions(op.TabFractions);
}

// The view's tab fractions are copied into the selected operation and its G-code cache is
// invalidated. The redraw through ShowOperationInView(row, true) then generates G-code that
// includes the new tabs.
void TCamPage::StoreEditedTabs()
{
    const int row = SelectedRow();
    if (row < 0) return;
    TOperationData& op = FOperations[size_t(row)];
    op.TabFractions = FView->GetTabFractions();
    op.CachedGCodeValid = false;
    ShowOperationInView(row, true);
}

// An empty return means "stop", whether there were no operations, the run was cancelled or no
// lines came out; SaveJob and SendJobToMachine both test for it.
std::string TCamPage::JobProgramText()
{
    if (FOperations.empty()) {
        FDialogs.ShowMessage(this, tr("There are no operations yet."));
        return {};
    }
    // The grid's values go into the selected operation first, as for a single export.
    if (const int row = SelectedRow(); row >= 0) {
        if (IsDrillingOperation(FOperations[size_t(row)]))
            StoreDrillingParameters(row);
        else
            StoreMillingParameters(row);
    }
    std::vector<size_t> picked;
    const QList<QListWidgetItem*> selected = FOperationList->selectedItems();
    // A single selected item still yields a job of all operations. A multi-selection is sorted so
    // the job follows list order: for example, rows 3 and 1 selected give picked = {1, 3}.
    if (selected.size() >= 2) {
        for (QListWidgetItem* item : selected)
            picked.push_back(size_t(FOperationList->row(item)));
        std::sort(picked.begin(), picked.end());
    } else {
        for (size_t i = 0; i < FOperations.size(); ++i)
            picked.push_back(i);
    }
    // The thread works on its own copies of the operations and the indexes, never on FOperations
    // itself.
    const std::vector<TOperationData> operations = FOperations;
    const std::optional<TJobProgram> job =
        RunWithProgress<TJobProgram>(this, tr("Generating the job..."),
                                     [operations, picked] { return GenerateJobProgram(operations, picked); });
    if (!job) return {};
    // Skipped holds indexes into FOperations; they are turned into names for the message list.
    if (!job->Skipped.empty()) {
        QStringList names;
        for (size_t i : job->Skipped)
            names << QString::fromStdString(FOperations[i].Name);
        AppendMessage(tr("Not in the job (no depth): %1").arg(names.join(QStringLiteral(", "))));
    }
    if (job->Lines.empty()) {
        FDialogs.ShowMessage(this, NoGCodeToSave());
        return {};
    }
    AppendMessage(tr("Job: %1 operation(s), %2 tool change(s)").arg(job->Order.size()).arg(job->ToolChanges));
    std::string text;
    // Lines are joined with CR LF, the same line end the single-operation export writes.
    for (const std::string& line : job->Lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

// The job is built before the file dialog opens, so an empty job ends without asking for a name.
void TCamPage::SaveJob()
{
    const std::string text = JobProgramText();
    if (text.empty()) return;
    const QString file = FDialogs.SaveFileName(this, QString(), QString(), QStringLiteral("Job.nc"));
    if (file.isEmpty()) return;
    WriteFileAtomically(QFile::encodeName(file).toStdString(), text);
}

void TCamPage::SendJobToMachine()
{
    const std::string text = JobProgramText();
    if (!text.empty()) emit ProgramForMachine(QStringLiteral("Job"), text);
}

// Any index outside the list ends the call, so moving the first row up or the last row down does
// nothing. After the swap, both list texts are updated and the selection follows the moved
// operation to `other`.
void TCamPage::SwapOperations(int row, int other)
{
    if (row < 0 || other < 0 || row >= int(FOperations.size()) || other >= int(FOperations.size())) return;
    std::swap(FOperations[size_t(row)], FOperations[size_t(other)]);
    FOperationList->item(row)->setText(QString::fromStdString(FOperations[size_t(row)].Name));
    FOperationList->item(other)->setText(QString::fromStdString(FOperations[size_t(other)].Name));
    FOperationList->setCurrentRow(other, QItemSelectionModel::ClearAndSelect);
    UpdateGridTitle();
}

void TCamPage::MoveOperationUp()
{
    const int row = SelectedRow();
    if (row < 0) {
        FDialogs.ShowMessage(this, SelectOperationFirst());
        return;
    }
    // For the first row this passes -1, which SwapOperations ignores.
    SwapOperations(row, row - 1);
}

void TCamPage::MoveOperationDown()
{
    const int row = SelectedRow();
    if (row < 0) {
        FDialogs.ShowMessage(this, SelectOperationFirst());
        return;
    }
    // For the last row this passes the list size, which SwapOperations ignores.
    SwapOperations(row, row + 1);
}
