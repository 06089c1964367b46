/*
 * Drives the search of a MessageView from a text field, a case box and arrow buttons. Each edit or
 * case change hands the text to the view as Shift-JIS and steps once toward older lines; further
 * steps reuse what the view was given. The view is held by reference and must outlive the bar's
 * use of it.
 */
#include "ui/find_bar.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include "platform/qt/sjis_codec.h"
#include "ui/message_view.h"

FindBar::FindBar(MessageView& view, QWidget* parent) : QWidget(parent), view_(view) {
    setObjectName("findBar");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    auto* label = new QLabel(QStringLiteral("Fi&nd:"), this);
    field_ = new QLineEdit(this);
    field_->setObjectName("findText");
    field_->setClearButtonEnabled(true);
    label->setBuddy(field_);
    auto* previous = new QToolButton(this);
    previous->setArrowType(Qt::UpArrow);
    previous->setToolTip(QStringLiteral("Previous, older (Enter)"));
    auto* next = new QToolButton(this);
    next->setArrowType(Qt::DownArrow);
    next->setToolTip(QStringLiteral("Next, newer (Shift+Enter)"));
    matchCase_ = new QCheckBox(QStringLiteral("Match &case"), this);
    matchCase_->setObjectName("findMatchCase");
    status_ = new QLabel(this);
    status_->setObjectName("findStatus");
    auto* close = new QToolButton(this);
    close->setText(QStringLiteral("\u2715"));
    close->setToolTip(QStringLiteral("Close (Esc)"));
    close->setAutoRaise(true);
    layout->addWidget(label);
    layout->addWidget(field_, 1);
    layout->addWidget(previous);
    layout->addWidget(next);
    layout->addWidget(matchCase_);
    layout->addWidget(status_);
    layout->addWidget(close);
    // The buttons never take the focus, so after a click it stays in the field, and Enter and Esc
    // still reach keyPressEvent.
    for (QWidget* button : {static_cast<QWidget*>(previous), static_cast<QWidget*>(next),
                            static_cast<QWidget*>(close)})
        button->setFocusPolicy(Qt::NoFocus);
    connect(field_, &QLineEdit::textChanged, this, [this] { Search(); });
    connect(matchCase_, &QCheckBox::toggled, this, [this] { Search(); });
    connect(previous, &QToolButton::clicked, this, [this] { Step(true); });
    connect(next, &QToolButton::clicked, this, [this] { Step(false); });
    connect(close, &QToolButton::clicked, this, [this] { Close(); });
    // An explicit hide keeps the bar from appearing along with its parent; Open brings it up.
    hide();
}

void FindBar::Open() {
    show();
    field_->setFocus(Qt::ShortcutFocusReason);
    field_->selectAll();
    // Close takes the text from the view but leaves it in the field, so a reopened bar has to hand
    // it over again.
    if (!field_->text().isEmpty()) Search();
}

void FindBar::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Plain Enter gives Step(true), Shift+Enter gives Step(false).
            Step(!(event->modifiers() & Qt::ShiftModifier));
            return;
        case Qt::Key_Escape:
            Close();
            return;
        default:
            QWidget::keyPressEvent(event);
    }
}

// A new text looks from the newest line back: the last thing said that
// matches comes first.
void FindBar::Search() {
    view_.SetFindText(UnicodeToSjis(field_->text()), matchCase_->isChecked());
    Step(true);
}

void FindBar::Step(bool backward) {
    const bool found = view_.FindNext(backward);
    // An empty field is no failed search, so the status stays blank whatever the view returns.
    status_->setText(found || field_->text().isEmpty() ? QString() : QStringLiteral("Not found"));
}

void FindBar::Close() {
    view_.SetFindText({}, false);
    hide();
    emit closed();
}
