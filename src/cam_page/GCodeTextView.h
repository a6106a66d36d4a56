#pragma once

#include <QAbstractListModel>
#include <QListView>

#include <memory>

#include <string>
#include <vector>

// A read-only view of a text, one row per line. Only the rows on screen are laid out, so a
// G-code program of a million lines shows at once and scrolls freely.
class TGCodeTextView : public QListView
{
    Q_OBJECT
  public:
    explicit TGCodeTextView(QWidget* parent = nullptr);

    // The whole text; lines end with CR LF, LF or CR. A shared text is shown as it is, without
    // a copy of its own (none shows an empty view).
    void SetText(std::string text);
    void SetText(std::shared_ptr<const std::string> text);
    const std::string& Text() const { return FModel.Text(); }
    std::size_t LineCount() const { return FModel.LineCount(); }
    QString Line(std::size_t index) const { return FModel.Line(index); }

  private:
    class TLinesModel : public QAbstractListModel
    {
      public:
        using QAbstractListModel::QAbstractListModel;
        void SetText(std::shared_ptr<const std::string> text);
        const std::string& Text() const { return *FText; }
        std::size_t LineCount() const { return FBegins.size(); }
        QString Line(std::size_t index) const;
        int rowCount(const QModelIndex& parent = QModelIndex()) const override;
        QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

      private:
        std::shared_ptr<const std::string> FText = std::make_shared<const std::string>();
        std::vector<std::size_t> FBegins; // where each line starts
        std::vector<std::size_t> FEnds;   // where each line ends, before its line end
    };
    TLinesModel FModel;
};
