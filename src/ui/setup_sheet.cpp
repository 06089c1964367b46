/*
 * Builds the modal setup dialog and moves the user between its pages. The page objects belong to
 * the stacked widget; pages_ keeps bare pointers in the same order as the rows of the list, so one
 * index serves the list, the stack and pages_. The list's signal and the shortcuts both end in
 * SetCurrentPage, which lets the old page refuse before anything changes. OK asks the current page
 * in the same way, then applies the pages that have been shown.
 */
#include "ui/setup_sheet.h"

#include <QDialogButtonBox>
#include <QFont>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "frames/frame_registry.h"
#include "ui/qt_desktop.h"
#include "ui/setup_effects.h"
#include "ui/setup_pages.h"

namespace {

// In the order of the list, which is also the order of lastPage's numbers.
std::vector<std::unique_ptr<SetupPage>> MakePages(const SetupContext& context,
                                                  const SetupServices& edited, QtDesktop* desktop,
                                                  SetupEffects& effects) {
    // Without a desktop both stay null, and the fonts page is still made, so the page numbers are
    // the same either way.
    FontSet* fonts = desktop ? desktop->fonts() : nullptr;
    ProfileStore* profile = desktop ? desktop->profile() : nullptr;
    std::vector<std::unique_ptr<SetupPage>> pages;
    pages.push_back(MakeServerPage(context, edited.servers, edited.sendCodes, effects));
    pages.push_back(MakeUserPage(context, effects));
    pages.push_back(MakeLogPage(context, effects));
    pages.push_back(MakeTitlePage(context));
    pages.push_back(MakeFormatPage(context));
    pages.push_back(MakeEventsPage(context));
    pages.push_back(MakeChannelsPage(context, edited.channels, edited.sendCodes));
    pages.push_back(MakeNicksPage(context, edited.nickWatch));
    pages.push_back(MakeBeepPage(context, edited.sound));
    pages.push_back(MakeFontsPage(context, fonts, profile, effects));
    pages.push_back(MakeNickListPage(context, effects));
    pages.push_back(MakeKeywordPage(context, edited.keywords));
    pages.push_back(MakeDccPage(context));
    pages.push_back(MakePluginPage(context, edited.plugins));
    pages.push_back(MakeOthersPage(context, effects));
    return pages;
}

}  // namespace

SetupSheet::SetupSheet(const SetupContext& context, const SetupServices& services,
                       std::unique_ptr<SetupEffects> effects, FrameRegistry& frames,
                       QtDesktop* desktop, int startPage, QWidget* parent)
    : QDialog(parent), frames_(frames), effects_(std::move(effects)) {
    setWindowTitle(QStringLiteral("Setup"));
    setModal(true);

    list_ = new QListWidget(this);
    stack_ = new QStackedWidget(this);
    // The parameter effects has been moved from by now, so the pages must be given the member,
    // which lives as long as the sheet.
    for (std::unique_ptr<SetupPage>& made : MakePages(context, services, desktop, *effects_)) {
        // Ownership passes from the unique_ptr to the stack, which becomes the page's parent in
        // addWidget.
        SetupPage* page = made.release();
        stack_->addWidget(page);
        pages_.push_back(page);
        list_->addItem(page->title());
    }
    // Wide enough for the longest name, no wider: the page gets the room.
    list_->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    // The widest name, the frame on both sides and 24 pixels to spare: a hint of 90 with a 1-pixel
    // frame gives 90 + 2 + 24 = 116.
    list_->setFixedWidth(list_->sizeHintForColumn(0) + 2 * list_->frameWidth() + 24);
    list_->setAccessibleName(QStringLiteral("Pages"));
    list_->setObjectName(QStringLiteral("pages"));

    heading_ = new QLabel(this);
    QFont headingFont = heading_->font();
    headingFont.setBold(true);
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.2);
    heading_->setFont(headingFont);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &SetupSheet::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &SetupSheet::reject);

    auto* pageColumn = new QVBoxLayout;
    pageColumn->addWidget(heading_);
    pageColumn->addWidget(stack_, 1);
    auto* body = new QHBoxLayout;
    body->addWidget(list_);
    body->addLayout(pageColumn, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addWidget(buttons);

    // Ctrl+PgDown / Ctrl+PgUp and Ctrl+Tab walk the pages from any field,
    // as between the tabs of a tabbed sheet.
    auto step = [this](const QKeySequence& keys, int delta) {
        auto* shortcut = new QShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, this, [this, delta] { Step(delta); });
    };
    step(QKeySequence(Qt::CTRL | Qt::Key_PageDown), 1);
    step(QKeySequence(Qt::CTRL | Qt::Key_PageUp), -1);
    step(QKeySequence(Qt::CTRL | Qt::Key_Tab), 1);
    // Qt reports Tab with Shift held as Backtab, so the backward shortcut has to name that key.
    step(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), -1);

    // A remembered number may be out of range: with fifteen pages 99 becomes 14 and -1 becomes 0.
    // The clamp needs at least one page, which MakePages guarantees.
    current_ = std::clamp(startPage, 0, pageCount() - 1);
    {
        const QSignalBlocker blocker(list_);
        list_->setCurrentRow(current_);
    }
    stack_->setCurrentIndex(current_);
    heading_->setText(pages_[size_t(current_)]->title());
    // The start page counts as shown without passing through SetCurrentPage, so OK applies it even
    // if the user never changes page.
    pages_[size_t(current_)]->MarkShown();
    connect(list_, &QListWidget::currentRowChanged, this, &SetupSheet::ShowChosen);

    // Centred on the screen, at the size the largest page needs.
    adjustSize();
    if (QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen()) {
        QRect frame = geometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    list_->setFocus();
}

// Defined here, where SetupEffects is a complete type, as the unique_ptr needs. effects_ goes
// before the pages, which the base class deletes as child widgets, so a page's destructor must not
// use its effects.
SetupSheet::~SetupSheet() = default;

SetupPage* SetupSheet::page(int index) const {
    if (index < 0 || index >= pageCount()) return nullptr;
    return pages_[size_t(index)];
}

// Asks every page, whether it was shown or not.
bool SetupSheet::wantsRetitle() const {
    return std::any_of(pages_.begin(), pages_.end(),
                       [](const SetupPage* page) { return page->wantsRetitle(); });
}

// Leave runs while current_ still names the old page, so a refusal has only the list's row to
// undo. Choosing the current page again succeeds without asking it to leave.
bool SetupSheet::SetCurrentPage(int index) {
    if (index < 0 || index >= pageCount()) return false;
    if (index == current_) return true;
    if (!pages_[size_t(current_)]->Leave()) {
        // The list moved already when the user chose; put it back.
        const QSignalBlocker blocker(list_);
        list_->setCurrentRow(current_);
        return false;
    }
    current_ = index;
    {
        // A change made by Step or by a caller has not moved the list yet; blocked, the move does
        // not come back through ShowChosen.
        const QSignalBlocker blocker(list_);
        list_->setCurrentRow(current_);
    }
    stack_->setCurrentIndex(current_);
    heading_->setText(pages_[size_t(current_)]->title());
    pages_[size_t(current_)]->MarkShown();
    return true;
}

void SetupSheet::ShowChosen(int row) {
    SetCurrentPage(row);
}

void SetupSheet::Step(int delta) {
    const int n = pageCount();
    // The remainder keeps the sign of a negative number in C++, so n is added before the second
    // one: from page 0 of 15 back by one, -1 becomes 14; from 14 forward, 15 becomes 0.
    SetCurrentPage(((current_ + delta) % n + n) % n);
}

void SetupSheet::accept() {
    if (!pages_[size_t(current_)]->Leave()) return;
    // Pages never shown are skipped, so their settings are not written.
    for (SetupPage* page : pages_)
        if (page->wasShown()) page->Apply();
    // The codes of a server, a channel or the default may have changed: the
    // open windows' next lines go out in the new ones.
    frames_.ReloadSendCodesAll();
    // Comes last, so that whoever listens to finished() finds the pages applied.
    QDialog::accept();
}
