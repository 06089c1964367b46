/*
 * Edits the ignore masks in a dialog whose list widget is the working copy. The constructor fills
 * the rows from the store, appending and deleting touch just the rows and set changed_, and
 * accept() hands the rows back in one replacement. Masks are Unicode in the widgets and Shift-JIS
 * at the store. The field and the list mirror each other through their signals, and whichever
 * changed last decides whether Append or Delete is enabled.
 */
#include "ui/ignore_window.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>

#include <string>
#include <vector>

#include "notify/ignore_list.h"
#include "platform/qt/sjis_codec.h"

namespace {

constexpr char kFormats[] =
    "Available ignore formats are:\n\tnick!user@domain\n\t*!user@domain\n\t*!*domain\n";

}  // namespace

IgnoreWindow::IgnoreWindow(IgnoreStore* store, QWidget* parent)
    : QDialog(parent),
      store_(store),
      edit_(new QLineEdit(this)),
      append_(new QPushButton("&Append", this)),
      list_(new QListWidget(this)),
      delete_(new QPushButton("&Delete", this)) {
    setWindowTitle("Ignore");
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);

    auto* layout = new QGridLayout(this);
    auto* label = new QLabel("&Mask (nick!user@host):", this);
    label->setBuddy(edit_);
    layout->addWidget(label, 0, 0, 1, 2);
    layout->addWidget(edit_, 1, 0);
    layout->addWidget(append_, 1, 1);
    layout->addWidget(list_, 2, 0, 4, 1);
    layout->addWidget(delete_, 2, 1);
    // Row 3 holds no button, so its stretch keeps Delete at the top and OK and Cancel at the
    // bottom beside the list, which spans rows 2 to 5.
    layout->setRowStretch(3, 1);
    auto* ok = new QPushButton("OK", this);
    auto* cancel = new QPushButton("Cancel", this);
    layout->addWidget(ok, 4, 1);
    layout->addWidget(cancel, 5, 1);
    ok->setDefault(true);
    // Push buttons in a dialog are auto-default, and a focused one would take Enter away from OK.
    for (QPushButton* button : {append_, delete_, cancel}) button->setAutoDefault(false);

    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    if (store_)
        for (const IgnoreEntry& entry : store_->Entries())
            Insert(SjisToUnicode(IgnoreEntryText(entry)));

    connect(edit_, &QLineEdit::textChanged, this, [this](const QString& text) {
        append_->setEnabled(!text.isEmpty());
        delete_->setEnabled(false);
    });
    connect(list_, &QListWidget::itemSelectionChanged, this, [this] { Selected(); });
    connect(append_, &QPushButton::clicked, this, [this] { AppendTyped(); });
    connect(delete_, &QPushButton::clicked, this, [this] { DeleteSelected(); });
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    append_->setEnabled(false);
    delete_->setEnabled(false);
    edit_->setFocus();
    resize(360, 280);
}

void IgnoreWindow::Preset(std::string_view text) {
    if (text.empty()) return;
    edit_->setText(SjisToUnicode(text));
    edit_->setFocus();
    edit_->selectAll();
}

int IgnoreWindow::Insert(const QString& text) {
    // A sorted list box's order: letters without regard to case.
    int row = 0;
    // Equal texts are passed over, so a duplicate lands after its twin. With rows a!*@* and C!*@*,
    // B!*@* passes the first, stops at the second and goes in at row 1.
    while (row < list_->count() && text.compare(list_->item(row)->text(), Qt::CaseInsensitive) >= 0)
        ++row;
    list_->insertItem(row, text);
    return row;
}

void IgnoreWindow::Selected() {
    const QList<QListWidgetItem*> selected = list_->selectedItems();
    if (selected.isEmpty()) {
        delete_->setEnabled(false);
        return;
    }
    // A changed text runs the textChanged handler at once, which enables Append and disables
    // Delete; the two lines below must come after it to reverse that.
    edit_->setText(selected.front()->text());
    append_->setEnabled(false);
    delete_->setEnabled(true);
}

void IgnoreWindow::AppendTyped() {
    const std::optional<std::string> entry = NormaliseIgnoreText(UnicodeToSjis(edit_->text()));
    if (!entry) {
        // Opened, not run: a nested loop here would let the window be
        // closed under it.
        auto* box =
            new QMessageBox(QMessageBox::Warning, "Seltra", kFormats, QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setTextFormat(Qt::PlainText);
        // Back to the field to mend the text.
        connect(box, &QMessageBox::finished, this, [this] {
            activateWindow();
            edit_->setFocus();
        });
        box->open();
        return;
    }
    const int row = Insert(SjisToUnicode(*entry));
    // Selecting the new row runs Selected(), which puts the normalised mask in the field, turns
    // Append off and Delete on.
    list_->setCurrentRow(row);
    changed_ = true;
}

void IgnoreWindow::DeleteSelected() {
    const QList<QListWidgetItem*> selected = list_->selectedItems();
    if (selected.isEmpty()) return;
    const QString text = selected.front()->text();
    {
        // Taking out the selected row can select a neighbour, and Selected() would then put that
        // mask in the field instead of the deleted one.
        const QSignalBlocker block(list_);
        delete list_->takeItem(list_->row(selected.front()));
        list_->clearSelection();
    }
    // The same text as the field holds already changes nothing there.
    edit_->setText(text);
    // The deleted mask stays in the field with Append on, so it can be put back at once.
    append_->setEnabled(!text.isEmpty());
    delete_->setEnabled(false);
    changed_ = true;
}

void IgnoreWindow::keyPressEvent(QKeyEvent* event) {
    // Enter after typing a mask appends it; otherwise it is OK.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // A successful append turns Append off through Selected(), so the next Enter falls through to
    // the dialog and presses OK.
    if (enter && edit_->hasFocus() && append_->isEnabled()) {
        AppendTyped();
        return;
    }
    QDialog::keyPressEvent(event);
}

void IgnoreWindow::accept() {
    // Without a change the store and its file are left alone.
    if (changed_ && store_) {
        std::vector<std::string> lines;
        lines.reserve(size_t(list_->count()));
        for (int row = 0; row < list_->count(); ++row)
            lines.push_back(UnicodeToSjis(list_->item(row)->text()));
        store_->ReplaceIgnoreLines(lines);
        // A file that cannot be written has been told as an Error line; the
        // list in force is the new one all the same.
        store_->SaveIgnoreList();
        changed_ = false;
    }
    QDialog::accept();
}
