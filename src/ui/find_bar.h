// The find bar over a conversation's view (Ctrl+F): the text, previous and
// next, match case. A search starts at the newest line; Enter goes to the
// hit before (older), Shift+Enter to the one after; Esc closes the bar and
// gives the keyboard back to the input line.
#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class MessageView;

class FindBar : public QWidget {
    Q_OBJECT
  public:
    FindBar(MessageView& view, QWidget* parent = nullptr);

    // Shown with the keyboard in its field, its text selected.
    void Open();
    QLineEdit* field() const { return field_; }
    QCheckBox* matchCase() const { return matchCase_; }

  signals:
    void closed();

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void Search();
    void Step(bool backward);
    void Close();

    MessageView& view_;
    QLineEdit* field_;
    QCheckBox* matchCase_;
    QLabel* status_;
};
