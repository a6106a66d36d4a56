/*
 * Shows a long text as a list view without splitting it into strings. The model keeps the text
 * behind a shared pointer plus two offset vectors holding one begin and one end per line, and
 * builds a QString only for a row Qt asks for. SetText on the view replaces the model's text,
 * rebuilds the offsets in one pass and scrolls back to the top.
 */
#include "cam_page/GCodeTextView.h"

#include <QFontDatabase>

#include <algorithm>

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
    SetText(std::make_shared<const std::string>(std::move(text)));
}

void TGCodeTextView::SetText(std::shared_ptr<const std::string> text)
{
    FModel.SetText(std::move(text));
    scrollToTop();
}

void TGCodeTextView::TLinesModel::SetText(std::shared_ptr<const std::string> text)
{
    beginResetModel();
    FText = text ? std::move(text) : std::make_shared<const std::string>();
    const std::string& all = *FText;
    FBegins.clear();
    FEnds.clear();
    // Room for every line at once: a million-line program must not leave the lists at twice
    // their size.
    const std::size_t lineEnds = std::size_t(std::count(all.begin(), all.end(), '\n')) + 1;
    FBegins.shrink_to_fit();
    FEnds.shrink_to_fit();
    FBegins.reserve(lineEnds);
    FEnds.reserve(lineEnds);
    std::size_t begin = 0;
    const std::size_t size = all.size();
    // For example, "G0\r\nG1\n" gives lines [0,2) and [4,6). The CR LF pair is skipped as one line
    // end, and the final line end adds no empty line; an empty text gives no lines.
    while (begin < size) {
        std::size_t end = all.find_first_of("\r\n", begin);
        if (end == std::string::npos) end = size;
        FBegins.push_back(begin);
        FEnds.push_back(end);
        if (end == size) break;
        begin = end + 1;
        if (all[end] == '\r' && begin < size && all[begin] == '\n') ++begin;
    }
    endResetModel();
}

QString TGCodeTextView::TLinesModel::Line(std::size_t index) const
{
    if (index >= FBegins.size()) return {};
    // Each call decodes the line as UTF-8 again; an index past the last line gives an empty
    // string.
    return QString::fromUtf8(FText->data() + FBegins[index], qsizetype(FEnds[index] - FBegins[index]));
}

int TGCodeTextView::TLinesModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent asks for child rows, which a flat list does not have.
    return parent.isValid() ? 0 : int(FBegins.size());
}

QVariant TGCodeTextView::TLinesModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    return Line(std::size_t(index.row()));
}
