#include "cam_page/ValueListEditor.h"

#include <QComboBox>
#include <QHeaderView>
#include <QSignalBlocker>

TValueListEditor::TValueListEditor(QWidget* parent) : QTableWidget(0, 2, parent)
{
    setHorizontalHeaderLabels({QStringLiteral("Selection"), QStringLiteral("Value")});
    verticalHeader()->hide();
    horizontalHeader()->setStretchLastSection(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::AllEditTriggers);
    connect(this, &QTableWidget::itemChanged, this, &TValueListEditor::ItemChanged);
}

void TValueListEditor::AddRow(const QString& key, const QString& value, TEditing editing,
                              const QStringList& pickList)
{
    const int row = rowCount();
    const QSignalBlocker block(this);
    insertRow(row);
    auto* keyItem = new QTableWidgetItem(key);
    keyItem->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    setItem(row, 0, keyItem);
    auto* valueItem = new QTableWidgetItem(value);
    if (editing != TEditing::Free) valueItem->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    setItem(row, 1, valueItem);
    if (editing == TEditing::PickOnly) {
        auto* combo = new QComboBox(this);
        combo->setObjectName(key);
        combo->addItems(pickList);
        combo->setCurrentText(value);
        setCellWidget(row, 1, combo);
        // A choice from the list is a commit of the row.
        connect(combo, &QComboBox::textActivated, this,
                [this, key](const QString& text) { CommitValue(key, text); });
    }
}

int TValueListEditor::RowOf(const QString& key) const
{
    for (int row = 0; row < rowCount(); ++row)
        if (item(row, 0) && item(row, 0)->text() == key) return row;
    return -1;
}

QString TValueListEditor::Value(const QString& key) const
{
    const int row = RowOf(key);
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
        if (combo->findText(value) < 0) combo->addItem(value);
        combo->setCurrentText(value);
    }
}

void TValueListEditor::SetPickList(const QString& key, const QStringList& pickList)
{
    const int row = RowOf(key);
    if (row < 0) return;
    if (auto* combo = qobject_cast<QComboBox*>(cellWidget(row, 1))) {
        const QSignalBlocker block(combo);
        const QString current = item(row, 1)->text();
        combo->clear();
        combo->addItems(pickList);
        combo->setCurrentText(current);
    }
}

QStringList TValueListEditor::PickList(const QString& key) const
{
    QStringList list;
    const int row = RowOf(key);
    if (auto* combo = row >= 0 ? qobject_cast<QComboBox*>(cellWidget(row, 1)) : nullptr)
        for (int i = 0; i < combo->count(); ++i)
            list << combo->itemText(i);
    return list;
}

void TValueListEditor::CommitValue(const QString& key, const QString& value)
{
    const int row = RowOf(key);
    if (row < 0) return;
    const bool changed = Value(key) != value;
    SetValue(key, value);
    if (changed) emit Validate(row, key, value);
}

void TValueListEditor::ItemChanged(QTableWidgetItem* changed)
{
    // Only the user's edits get here: the program sets values with signals blocked.
    if (!changed || changed->column() != 1) return;
    const int row = changed->row();
    emit Validate(row, item(row, 0)->text(), changed->text());
}
