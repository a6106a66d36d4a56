#pragma once

#include <QStringList>
#include <QTableWidget>

#include <functional>

// A key/value grid: one row per key (the key cannot be edited), the value free, chosen from a
// drop-down list (pick-only) or set by the program only (read-only). Rows are found by their key.
// When the user commits a changed value, Validate is raised with the row's key and new value;
// values set by the program raise nothing.
//
// Keys and the words of word lists are the grid's own values, whatever the language: the grid
// shows each through the shown-text function (a translation) but answers, takes and reports the
// word itself. Pick lists of names (tools) are shown as they are.
class TValueListEditor : public QTableWidget
{
    Q_OBJECT
  public:
    enum class TEditing { Free, PickOnly, ReadOnly };
    // Whether a pick list holds words to be shown in the window's language or names shown as
    // they are.
    enum class TChoices { Names, Words };
    using TShownText = std::function<QString(const QString& word)>;

    explicit TValueListEditor(QWidget* parent = nullptr);

    // How keys and words are shown; as they are until one is set. Set before the rows are added.
    void SetShownText(TShownText shownText);

    void AddRow(const QString& key, const QString& value, TEditing editing = TEditing::Free,
                const QStringList& pickList = {}, TChoices choices = TChoices::Names);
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
    QString KeyOf(int row) const;
    QString Shown(int row, const QString& value) const;
    void FillCombo(int row, const QStringList& pickList);

    TShownText FShownText;
};
