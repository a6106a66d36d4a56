#pragma once

#include <QAbstractListModel>
#include <functional>

#include "controller/GCodeProgram.h"

class QListView;

// The program list of the machine page as a model over the cleaned lines: no item objects, so
// a program of a million lines loads and scrolls like a short one.
class TGCodeListModel : public QAbstractListModel
{
    Q_OBJECT
  public:
    // Where a row stands relative to the current line; the delegate colours it by this.
    enum TRowState { RowDone = 0, RowCurrent = 1, RowAhead = 2 };
    static constexpr int RowStateRole = Qt::UserRole + 1;

    explicit TGCodeListModel(QObject* parent = nullptr);

    // The lines shown (not owned; null for none).
    void SetProgram(const TGCodeProgram* program);
    // Rows below it are done, the row itself is current; -1 marks nothing.
    void SetCurrentLine(int line);
    // Reads the current line from its owner instead (the window keeps it); the owner repaints
    // the view when it changes.
    void SetCurrentLineSource(std::function<int()> source) { FCurrentLineSource = std::move(source); }
    int CurrentLine() const { return FCurrentLineSource ? FCurrentLineSource() : FCurrentLine; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // Sets up a list view to show this model with the program list's delegate, font and colours.
    void AttachTo(QListView& view);

  private:
    const TGCodeProgram* FProgram = nullptr;
    int FCurrentLine = -1;
    std::function<int()> FCurrentLineSource;
};
