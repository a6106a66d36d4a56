#pragma once

#include <QStringList>
#include <QTableWidget>

// A key/value grid: one row per key (the key cannot be edited), the value free, chosen from a
// drop-down list (pick-only) or set by the program only (read-only). Rows are found by their key.
// When the user commits a changed value, Validate is raised with the row's key and new value;
// values set by the program raise nothing.
class TValueListEditor : public QTableWidget
{
    Q_OBJECT
  public:
    enum class TEditing { Free, PickOnly, ReadOnly };

    explicit TValueListEditor(QWidget* parent = nullptr);

    void AddRow(const QString& key, const QString& value, TEditing editing = TEditing::Free,
                const QStringList& pickList = {});
    // The row of a key, or -1.
    int RowOf(const QString& key) const;
    QString Value(const QString& key) const;
    void SetValue(const QString& key, const QString& value);
    void SetPickList(const QString& key, const QStringList& pickList);
    QStringList PickList(const QString& key) const;

    // Commits a value as the user would: sets it and raises Validate when it changed.
    void CommitValue(const QString& key, const QString& value);

  signals:
    void Validate(int row, const QString& key, const QString& value);

  private:
    void ItemChanged(QTableWidgetItem* item);
};
