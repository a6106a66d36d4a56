#include "cam_page/GCodeTextView.h"

#include <QFontDatabase>

TGCodeTextView::TGCodeTextView(QWidget* parent) : QListView(parent), FModel(this)
{
    setModel(&FModel);
    setUniformItemSizes(true);
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

void TGCodeTextView::SetText(std::string text)
{
    FModel.SetText(std::move(text));
    scrollToTop();
}

void TGCodeTextView::TLinesModel::SetText(std::string text)
{
    beginResetModel();
    FText = std::move(text);
    FBegins.clear();
    FEnds.clear();
    std::size_t begin = 0;
    const std::size_t size = FText.size();
    while (begin < size) {
        std::size_t end = FText.find_first_of("\r\n", begin);
        if (end == std::string::npos) end = size;
        FBegins.push_back(begin);
        FEnds.push_back(end);
        if (end == size) break;
        begin = end + 1;
        if (FText[end] == '\r' && begin < size && FText[begin] == '\n') ++begin;
    }
    endResetModel();
}

QString TGCodeTextView::TLinesModel::Line(std::size_t index) const
{
    if (index >= FBegins.size()) return {};
    return QString::fromUtf8(FText.data() + FBegins[index], qsizetype(FEnds[index] - FBegins[index]));
}

int TGCodeTextView::TLinesModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(FBegins.size());
}

QVariant TGCodeTextView::TLinesModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    return Line(std::size_t(index.row()));
}
