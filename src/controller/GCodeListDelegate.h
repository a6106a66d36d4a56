#pragma once

#include <QFont>
#include <QStyledItemDelegate>

// Draws the rows of the program list: black rows, lime text for lines already done, a grey row
// with bold yellow text for the current line, white text for the rest; 15 pixels per row.
class TGCodeListDelegate : public QStyledItemDelegate
{
    Q_OBJECT
  public:
    static constexpr int RowHeight = 15;

    explicit TGCodeListDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    const QFont& Font() const { return FFont; }

  private:
    QFont FFont;
    QFont FBoldFont;
};
