// The "Ignore" window: the ignore list's masks, appended and deleted in the
// window and kept (ignore.txt written) only by OK.
#pragma once

#include <QDialog>

#include <string_view>

class IgnoreStore;
class QLineEdit;
class QListWidget;
class QPushButton;

class IgnoreWindow : public QDialog {
    Q_OBJECT

  public:
    // store may be null: the window then shows an empty list and OK keeps
    // nothing.
    IgnoreWindow(IgnoreStore* store, QWidget* parent);

    // A second opening: the text (when there is one) goes into the field.
    void Preset(std::string_view text);

    QLineEdit* edit() const { return edit_; }
    QListWidget* list() const { return list_; }
    QPushButton* appendButton() const { return append_; }
    QPushButton* deleteButton() const { return delete_; }
    bool changed() const { return changed_; }

    // Append and Delete, as their buttons.
    void AppendTyped();
    void DeleteSelected();

    void accept() override;

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    // Into the sorted place; returns its row.
    int Insert(const QString& text);
    void Selected();

    IgnoreStore* store_;
    QLineEdit* edit_;
    QPushButton* append_;
    QListWidget* list_;
    QPushButton* delete_;
    bool changed_ = false;
};
