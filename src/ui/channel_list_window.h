// The "Channel List" window a finished channel listing opens, and the "List
// Channels" prompt that starts one. The rows stay Shift-JIS in a
// ChannelListing; the model converts only the cells the view draws, so a
// listing of tens of thousands of channels opens at once.
#pragma once

#include <QAbstractTableModel>
#include <QDialog>
#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/channel_listing.h"
#include "irc/irc_services.h"

class QLineEdit;
class QTableView;

class ChannelListModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    ChannelListModel(std::unique_ptr<ChannelListing> listing, QObject* parent);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void sort(int column, Qt::SortOrder order) override;

    // The rows whose channel or title contains text, ignoring case.
    void SetFilter(const QString& text);
    const ChannelListing& listing() const { return *listing_; }
    // The channel of a shown row, as the server sent it.
    std::string ChannelAt(int row) const;

  private:
    std::unique_ptr<ChannelListing> listing_;
};

class ChannelListWidget : public QMainWindow {
    Q_OBJECT

  public:
    using JoinChannel = std::function<void(const std::string& channel)>;

    ChannelListWidget(std::unique_ptr<ChannelListing> listing, JoinChannel join,
                      QWidget* parent = nullptr);

    QTableView* table() const { return table_; }
    QLineEdit* filterEdit() const { return filter_; }
    ChannelListModel* model() const { return model_; }

    // Writes the shown rows to path; on failure the warning's text.
    std::optional<QString> SaveTo(const QString& path) const;
    // "Save as..": asks for the file, then saves (and warns on failure).
    void SaveAs();
    // Joins the channel of the focused row.
    void JoinCurrent();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void WidenTitle();

    ChannelListModel* model_;
    QTableView* table_;
    QLineEdit* filter_;
    JoinChannel join_;
};

// The "List Channels" prompt: the mask LIST is sent with (empty: every
// channel). Nullopt: cancelled.
class ListChannelsDialog : public QDialog {
    Q_OBJECT

  public:
    explicit ListChannelsDialog(QWidget* parent = nullptr);
    QLineEdit* maskEdit() const { return mask_; }

  private:
    QLineEdit* mask_;
};
std::optional<std::string> PromptListChannels(QWidget* parent);

// Opens a window for every finished listing; several may be open at once.
// Each deletes itself when closed; those still open at the end go with this.
class QtChannelLists : public ChannelListWindow {
  public:
    explicit QtChannelLists(ChannelListWidget::JoinChannel join) : join_(std::move(join)) {}
    ~QtChannelLists() override;
    QtChannelLists(const QtChannelLists&) = delete;
    QtChannelLists& operator=(const QtChannelLists&) = delete;

    void OpenChannelListWindow(const std::string& path) override;
    // The window over the bytes of a listing.
    ChannelListWidget* Open(std::string bytes);
    std::vector<ChannelListWidget*> openWindows() const;

  private:
    ChannelListWidget::JoinChannel join_;
    std::vector<QPointer<ChannelListWidget>> open_;
};
