/*
 * Paints each program-list row from the model's RowStateRole and display text, with a fixed
 * monospaced font and a fixed row height.
 */
#include "controller/GCodeListDelegate.h"

#include <QPainter>

#include "controller/GCodeListModel.h"

TGCodeListDelegate::TGCodeListDelegate(QObject* parent) : QStyledItemDelegate(parent)
{
    FFont.setFamilies({QStringLiteral("Consolas"), QStringLiteral("DejaVu Sans Mono")});
    FFont.setStyleHint(QFont::Monospace);
    // A pixel size, not a point size, so the text fits the fixed RowHeight of 15.
    FFont.setPixelSize(13);
    FBoldFont = FFont;
    FBoldFont.setBold(true);
}

void TGCodeListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const
{
    const QRect rect = option.rect;
    const int state = index.data(TGCodeListModel::RowStateRole).toInt();
    // save and restore keep this row's font and pen from carrying over to the next row painted.
    painter->save();
    painter->fillRect(rect, Qt::black);
    QColor text = Qt::white;
    painter->setFont(FFont);
    if (state == TGCodeListModel::RowDone) {
        text = QColor(0, 255, 0);
    } else if (state == TGCodeListModel::RowCurrent) {
        painter->fillRect(rect, QColor(128, 128, 128));
        painter->setFont(FBoldFont);
        text = QColor(255, 255, 0);
    }
    painter->setPen(text);
    // The text is inset 4 pixels left and 2 top, and it is drawn on one line, so a long line is
    // clipped rather than wrapped.
    painter->drawText(rect.adjusted(4, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                      index.data(Qt::DisplayRole).toString());
    painter->restore();
}

QSize TGCodeListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // The width falls back to 100 when the option has none, and the height is always RowHeight.
    return QSize(option.rect.width() > 0 ? option.rect.width() : 100, RowHeight);
}
