/*
 * Presents a TGCodeProgram's cleaned lines as list rows, reading each line from the program on
 * demand instead of storing items. The current line comes from the model's own field, set by
 * SetCurrentLine, or from a source the owner supplies. data derives each row's state from it for
 * the delegate. AttachTo wires a list view to this model and the row delegate.
 */
#include "controller/GCodeListModel.h"

#include <QListView>
#include <QPalette>
#include <algorithm>
#include <limits>

#include "controller/GCodeListDelegate.h"

TGCodeListModel::TGCodeListModel(QObject* parent) : QAbstractListModel(parent) {}

void TGCodeListModel::SetProgram(const TGCodeProgram* program)
{
    // The pointer is swapped between begin and end, so views re-read the row count and all data
    // afterwards.
    beginResetModel();
    FProgram = program;
    endResetModel();
}

void TGCodeListModel::SetCurrentLine(int line)
{
    if (line == FCurrentLine) return;
    const int previous = FCurrentLine;
    FCurrentLine = line;
    // Every row between the old and the new mark changes its colour.
    const int rows = rowCount();
    // Moving the mark from 3 to 7 repaints rows 3..7; from -1 to 0 clamps first to 0 and repaints
    // only row 0.
    const int first = std::clamp(std::min(previous, line), 0, rows);
    const int last = std::clamp(std::max(previous, line), 0, rows - 1);
    if (rows > 0 && first <= last) emit dataChanged(index(first), index(last), {RowStateRole});
}

int TGCodeListModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !FProgram) return 0;
    // Qt rows are int, so a longer program shows only its first INT_MAX lines.
    return static_cast<int>(std::min<std::size_t>(FProgram->Count(), std::numeric_limits<int>::max()));
}

QVariant TGCodeListModel::data(const QModelIndex& index, int role) const
{
    if (!FProgram || !index.isValid() || index.row() >= rowCount()) return {};
    const int row = index.row();
    switch (role) {
    case Qt::DisplayRole: {
        const std::string_view line = FProgram->Line(static_cast<std::size_t>(row));
        return QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
    }
    case RowStateRole: {
        const int current = CurrentLine();
        // Rows before the current one are done; with -1 every row is ahead.
        return row < current ? RowDone : row == current ? RowCurrent : RowAhead;
    }
    default:
        return {};
    }
}

void TGCodeListModel::AttachTo(QListView& view)
{
    view.setModel(this);
    // The delegate is parented to the view, so the view deletes it.
    auto* delegate = new TGCodeListDelegate(&view);
    view.setItemDelegate(delegate);
    view.setFont(delegate->Font());
    // Every row is the same height, so the view never measures a million rows one by one.
    view.setUniformItemSizes(true);
    view.setLayoutMode(QListView::SinglePass);
    view.setSelectionMode(QAbstractItemView::SingleSelection);
    view.setEditTriggers(QAbstractItemView::NoEditTriggers);
    view.setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    QPalette palette = view.palette();
    palette.setColor(QPalette::Base, Qt::black);
    view.setPalette(palette);
}
