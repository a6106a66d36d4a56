/*
 * Implements the key/value grid. Each row keeps its key in the key item's KeyRole data and shows
 * it through FShownText. The value column holds the plain text, and on pick-only rows also a combo
 * box whose entries carry the raw values as item data. AddRow, SetValue and SetPickList change
 * things with signals blocked, so only user edits reach ItemChanged and raise Validate. Combo
 * choices go through CommitValue, which raises Validate only when the value differs. RowOf finds
 * rows by a linear search of the keys.
 */
#include "cam_page/ValueListEditor.h"

#include <QComboBox>
#include <QHeaderView>
#include <QSignalBlocker>

namespace {

// The key item keeps the key itself, the value item whether its word list is translated.
constexpr int KeyRole = Qt::UserRole;
// AddRow sets this from its choices argument, and Shown reads it, so only word lists pass through
// the shown-text function while a list of tool names stays as it is.
constexpr int WordsRole = Qt::UserRole + 1;

} // namespace

// Key and value columns. AllEditTriggers opens free values on any trigger; key items and non-free
// value items lose ItemIsEditable in AddRow.
TValueListEditor::TValueListEditor(QWidget* parent) : QTableWidget(0, 2, parent)
{
    setHorizontalHeaderLabels({tr("Selection"), tr("Value")});
    verticalHeader()->hide();
    horizontalHeader()->setStretchLastSection(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::AllEditTriggers);
    connect(this, &QTableWidget::itemChanged, this, &TValueListEditor::ItemChanged);
}

// Only AddRow and Shown call FShownText, so rows added before this call keep their untranslated
// key text.
void TValueListEditor::SetShownText(TShownText shownText)
{
    FShownText = std::move(shownText);
}

QString TValueListEditor::KeyOf(int row) const
{
    const QTableWidgetItem* keyItem = item(row, 0);
    return keyItem ? keyItem->data(KeyRole).toString() : QString();
}

// Falls back to the raw value when the value item is missing, when it is not a word list, or when
// no shown-text function is set.
QString TValueListEditor::Shown(int row, const QString& value) const
{
    const QTableWidgetItem* valueItem = item(row, 1);
    const bool words = valueItem && valueItem->data(WordsRole).toBool();
    return words && FShownText ? FShownText(value) : value;
}

// Rebuilds the combo from scratch, showing each choice through Shown but storing the raw choice as
// item data. It then reselects the entry whose data equals the cell's text.
void TValueListEditor::FillCombo(int row, const QStringList& pickList)
{
    auto* combo = qobject_cast<QComboBox*>(cellWidget(row, 1));
    if (!combo) return;
    combo->clear();
    for (const QString& choice : pickList)
        combo->addItem(Shown(row, choice), choice);
    if (const int current = combo->findData(item(row, 1)->text()); current >= 0)
        combo->setCurrentIndex(current);
}

void TValueListEditor::AddRow(const QString& key, const QString& value, TEditing editing,
                              const QStringList& pickList, TChoices choices)
{
    const int row = rowCount();
    // The blocker keeps the inserts and setItem calls from raising itemChanged, and so Validate.
    const QSignalBlocker block(this);
    insertRow(row);
    // The cell shows the translated key, but KeyRole keeps the raw key, so RowOf and Validate work
    // with the raw key.
    auto* keyItem = new QTableWidgetItem(FShownText ? FShownText(key) : key);
    keyItem->setData(KeyRole, key);
    keyItem->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    setItem(row, 0, keyItem);
    auto* valueItem = new QTableWidgetItem(value);
    valueItem->setData(WordsRole, choices == TChoices::Words);
    // Pick-only and read-only values cannot be typed in; pick-only values change only through the
    // combo or the program.
    if (editing != TEditing::Free) valueItem->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    setItem(row, 1, valueItem);
    if (editing == TEditing::PickOnly) {
        auto* combo = new QComboBox(this);
        combo->setObjectName(key);
        // The value item stays under the combo, so Value() still reads the text that SetValue
        // keeps in step.
        setCellWidget(row, 1, combo);
        FillCombo(row, pickList);
        // A choice from the list is a commit of the row; the list's entry holds the value itself.
        connect(combo, &QComboBox::activated, this,
                [this, key, combo](int index) { CommitValue(key, combo->itemData(index).toString()); });
    }
}

int TValueListEditor::RowOf(const QString& key) const
{
    // Linear search; with duplicate keys the first row wins.
    for (int row = 0; row < rowCount(); ++row)
        if (item(row, 0) && KeyOf(row) == key) return row;
    return -1;
}

QString TValueListEditor::Value(const QString& key) const
{
    const int row = RowOf(key);
    // A missing key gives an empty string, the same as an empty value.
    return row >= 0 && item(row, 1) ? item(row, 1)->text() : QString();
}

void TValueListEditor::SetValue(const QString& key, const QString& value)
{
    const int row = RowOf(key);
    if (row < 0) return;
    const QSignalBlocker block(this);
    item(row, 1)->setText(value);
    if (auto* combo = qobject_cast<QComboBox*>(cellWidget(row, 1))) {
        const QSignalBlocker blockCombo(combo);
        // A value absent from the pick list is appended so the combo can show it.
        if (combo->findData(value) < 0) combo->addItem(Shown(row, value), value);
        combo->setCurrentIndex(combo->findData(value));
    }
}

void TValueListEditor::SetPickList(const QString& key, const QStringList& pickList)
{
    const int row = RowOf(key);
    if (row < 0) return;
    if (auto* combo = qobject_cast<QComboBox*>(cellWidget(row, 1))) {
        const QSignalBlocker block(combo);
        FillCombo(row, pickList);
    }
}

// Returns the raw values stored as item data, or an empty list for a missing key or a row without
// a combo.
QStringList TValueListEditor::PickList(const QString& key) const
{
    QStringList list;
    const int row = RowOf(key);
    if (auto* combo = row >= 0 ? qobject_cast<QComboBox*>(cellWidget(row, 1)) : nullptr)
        for (int i = 0; i < combo->count(); ++i)
            list << combo->itemData(i).toString();
    return list;
}

void TValueListEditor::CommitValue(const QString& key, const QString& value)
{
    const int row = RowOf(key);
    if (row < 0) return;
    // This is taken before SetValue, which makes the two equal. Committing "Steel" over "Steel"
    // therefore raises nothing.
    const bool changed = Value(key) != value;
    SetValue(key, value);
    if (changed) emit Validate(row, key, value);
}

void TValueListEditor::ItemChanged(QTableWidgetItem* changed)
{
    // Only the user's edits get here: the program sets values with signals blocked.
    if (!changed || changed->column() != 1) return;
    const int row = changed->row();
    // KeyOf reports the raw key, not the shown translation.
    emit Validate(row, KeyOf(row), changed->text());
}
