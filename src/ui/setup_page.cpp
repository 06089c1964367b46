#include "ui/setup_page.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>

#include <stdexcept>
#include <string>

#include "platform/qt/sjis_codec.h"

SetupPage::SetupPage(const QString& title, SetupContext context, QWidget* parent)
    : QWidget(parent), title_(title), context_(context) {}

const SettingEntry& SetupPage::Entry(std::string_view section, std::string_view key) {
    const SettingEntry* entry = FindSetting(section, key);
    // A page naming a key the table does not have is a programming error;
    // the binding tests open every page, so it cannot reach a user.
    if (!entry) throw std::logic_error("setup page binds an unknown setting: " + std::string(key));
    // Binding alone marks the group for saving, whether or not the user edits the field. As
    // groups_ is a set, several fields of one group still lead to a single save in Apply.
    groups_.insert(entry->group);
    return *entry;
}

// Check boxes, combo boxes and button groups read their value here, so binding one to a setting
// that is not an integer throws while the page is being built.
int SetupPage::IntValue(const SettingEntry& entry) {
    if (!entry.IsInt()) throw std::logic_error("not an integer setting: " + std::string(entry.key));
    return std::get<FieldRef<int32_t>>(entry.field).read(settings());
}

void SetupPage::Bind(QLineEdit* edit, std::string_view section, std::string_view key,
                     std::optional<IntRange> range) {
    const SettingEntry& entry = Entry(section, key);
    IntRange r = RangeOf(entry);
    // A range given by the page replaces the table's range as a whole; the two are not
    // intersected.
    if (range) r = *range;
    edit->setText(SjisToUnicode(SettingText(entry, settings())));
    bindings_.push_back({&entry, edit, Binding::Kind::kEdit, r, {}, {}});
}

void SetupPage::Bind(QCheckBox* box, std::string_view section, std::string_view key) {
    const SettingEntry& entry = Entry(section, key);
    // Any nonzero value shows as ticked, but FieldText gives back only "1" or "0": a stored 2
    // reads back as "1".
    box->setChecked(IntValue(entry) != 0);
    bindings_.push_back({&entry, box, Binding::Kind::kCheck, RangeOf(entry), {}, {}});
}

void SetupPage::Bind(QComboBox* combo, std::string_view section, std::string_view key) {
    const SettingEntry& entry = Entry(section, key);
    // The combo box must have its items before it is bound, because an index set on an empty one
    // does not take.
    combo->setCurrentIndex(IntValue(entry));
    bindings_.push_back({&entry, combo, Binding::Kind::kCombo, RangeOf(entry), {}, {}});
}

void SetupPage::BindChoice(std::vector<QAbstractButton*> buttons, std::string_view section,
                           std::string_view key) {
    const SettingEntry& entry = Entry(section, key);
    const int value = IntValue(entry);
    // With three buttons and the value 1, only the second is checked. A value outside the list
    // checks none here, and if none is checked at OK, FieldText falls back on the entry's default.
    for (size_t i = 0; i < buttons.size(); ++i) buttons[i]->setChecked(int(i) == value);
    // The first button stands for the whole group in fieldOf and TakeOnlyWhile; an empty list
    // leaves the widget null.
    QWidget* first = buttons.empty() ? nullptr : buttons.front();
    bindings_.push_back({&entry, first, Binding::Kind::kChoice, RangeOf(entry), buttons, {}});
}

// The static casts rely on kind, which each Bind overload sets to match the widget type it was
// given.
std::string SetupPage::FieldText(const Binding& b) const {
    switch (b.kind) {
        case Binding::Kind::kEdit:
            return UnicodeToSjis(static_cast<QLineEdit*>(b.widget)->text());
        case Binding::Kind::kCheck:
            return static_cast<QCheckBox*>(b.widget)->isChecked() ? "1" : "0";
        case Binding::Kind::kCombo:
            return std::to_string(static_cast<QComboBox*>(b.widget)->currentIndex());
        case Binding::Kind::kChoice:
            for (size_t i = 0; i < b.buttons.size(); ++i)
                if (b.buttons[i]->isChecked()) return std::to_string(i);
            return std::to_string(b.entry->intDefault);
    }
    return {};
}

// The result is false in every case, so that a check can tell the user and fail in one return
// statement.
bool SetupPage::Refuse(QWidget* field, const QString& message) {
    QMessageBox::information(this, QStringLiteral("Setup"), message);
    if (field) {
        field->setFocus();
        if (auto* edit = qobject_cast<QLineEdit*>(field)) edit->selectAll();
    }
    return false;
}

bool SetupPage::Leave() {
    for (const Binding& b : bindings_) {
        if (b.kind != Binding::Kind::kEdit || !b.entry->IsInt()) continue;
        // A scratch copy: leaving checks, only OK writes.
        AppSettings scratch = settings();
        // The first refused field ends the loop, so the user gets one message at a time.
        if (SetSettingText(*b.entry, scratch, FieldText(b), b.range) != SettingRefusal::kNone) {
            return Refuse(b.widget, QStringLiteral("Please enter an integer between %1 and %2.")
                                        .arg(b.range.min)
                                        .arg(b.range.max));
        }
    }
    // The page's own Check runs only after the integer edits have passed, so it can count on their
    // numbers being in range.
    return Check();
}

void SetupPage::TakeOnlyWhile(QWidget* field, std::function<bool()> inUse) {
    // Fields are matched by widget pointer among the existing bindings, so this must follow the
    // Bind call; before it, nothing matches and the condition is lost.
    for (Binding& b : bindings_)
        if (b.widget == field) b.inUse = inUse;
}

void SetupPage::Apply() {
    for (const Binding& b : bindings_) {
        if (b.inUse && !b.inUse()) continue;
        SetSettingText(*b.entry, settings(), FieldText(b), b.range);
    }
    Commit();
    for (SettingGroup group : groups_) store().SaveGroup(group, settings());
}

std::vector<const SettingEntry*> SetupPage::boundEntries() const {
    std::vector<const SettingEntry*> entries;
    for (const Binding& b : bindings_) entries.push_back(b.entry);
    return entries;
}

QWidget* SetupPage::fieldOf(std::string_view section, std::string_view key) const {
    for (const Binding& b : bindings_)
        if (b.entry->section == section && b.entry->key == key) return b.widget;
    return nullptr;
}

std::optional<IntRange> SetupPage::fieldRange(std::string_view section,
                                              std::string_view key) const {
    for (const Binding& b : bindings_)
        if (b.entry->section == section && b.entry->key == key) return b.range;
    return std::nullopt;
}

namespace {

// Event filter that turns Enter in a line edit into a callback. The edit is its parent, so it is
// destroyed along with the edit.
class EnterTaker : public QObject {
  public:
    EnterTaker(QLineEdit* edit, std::function<void()> onEnter)
        : QObject(edit), onEnter_(std::move(onEnter)) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            // Qt reports the main key as Key_Return and the keypad's as Key_Enter, so both are
            // tested.
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                onEnter_();
                // Returning true ends the event here; passed on, it could reach the dialog and
                // press its default button.
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    std::function<void()> onEnter_;
};

}  // namespace

void TakeEnter(QLineEdit* edit, std::function<void()> onEnter) {
    edit->installEventFilter(new EnterTaker(edit, std::move(onEnter)));
}
