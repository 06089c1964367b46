// One page of the setup sheet. A page names the settings its fields edit by
// section and key; the settings table does the rest: the field is filled from
// the settings in force when the page is made, a number outside its range is
// refused when the page is left, and OK writes every bound field back and
// saves each group the page touched. A page writes code only for its special
// widgets (lists, choosers, dialogs), in Check and Commit.
#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "settings/app_settings.h"

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLineEdit;

// Enter in edit runs onEnter and goes no further: an edit that adds what was
// typed to a list must not also press the sheet's OK.
void TakeEnter(QLineEdit* edit, std::function<void()> onEnter);

// What every page reaches: the settings its fields edit and the store that
// saves them. A page is given the one service it edits beside these, and
// its effects on the running program (ui/setup_effects.h), by its maker.
struct SetupContext {
    AppSettings& settings;
    SettingsStore& store;
};

class SetupPage : public QWidget {
  public:
    SetupPage(const QString& title, SetupContext context, QWidget* parent = nullptr);

    const QString& title() const { return title_; }
    // Only a page that was shown during this opening takes part in OK.
    bool wasShown() const { return shown_; }
    void MarkShown() { shown_ = true; }

    // Leaving the page (another page or OK): the bound number fields first,
    // then the page's own Check. False: the user was told, the focus is on
    // the field, and the sheet stays on this page.
    bool Leave();
    // OK: the bound fields into the settings, the page's Commit, then the
    // save of every group touched.
    void Apply();

    // The settings this page's fields edit, for the binding's tests.
    std::vector<const SettingEntry*> boundEntries() const;
    // The field bound to an entry; null when none is.
    QWidget* fieldOf(std::string_view section, std::string_view key) const;
    // The numbers a bound field accepts (the page may narrow the table's).
    std::optional<IntRange> fieldRange(std::string_view section, std::string_view key) const;

    // Set by a page when every window's title must be rebuilt once the
    // sheet closes, whether by OK or by Cancel.
    bool wantsRetitle() const { return retitle_; }

  protected:
    // A text or number field. range narrows an integer setting's own range.
    void Bind(QLineEdit* edit, std::string_view section, std::string_view key,
              std::optional<IntRange> range = std::nullopt);
    // An integer setting as a check box: 0 or 1.
    void Bind(QCheckBox* box, std::string_view section, std::string_view key);
    // An integer setting as the index of a combo box's item.
    void Bind(QComboBox* combo, std::string_view section, std::string_view key);
    // An integer setting as one of several buttons: the value is the index of
    // the checked button in the list.
    void BindChoice(std::vector<QAbstractButton*> buttons, std::string_view section,
                    std::string_view key);
    // OK writes the field back only while inUse says so (an edit that is
    // in use only with some box ticked, an edit whose empty text means
    // "keep"); otherwise the setting keeps its value.
    void TakeOnlyWhile(QWidget* field, std::function<bool()> inUse);
    void RequestRetitle() { retitle_ = true; }
    // A group the page's Commit changes without a bound field.
    void AlsoSave(SettingGroup group) { groups_.insert(group); }

    // The page's own checks when it is left; refuse with Refuse().
    virtual bool Check() { return true; }
    // The page's own writes at OK, after the bound fields went back.
    virtual void Commit() {}

    // An information box, then the focus on the field (its text selected).
    bool Refuse(QWidget* field, const QString& message);

    AppSettings& settings() { return context_.settings; }
    SettingsStore& store() { return context_.store; }

  private:
    struct Binding {
        const SettingEntry* entry;
        QWidget* widget;
        enum class Kind { kEdit, kCheck, kCombo, kChoice } kind;
        IntRange range;
        std::vector<QAbstractButton*> buttons;
        std::function<bool()> inUse;  // empty: always taken
    };
    const SettingEntry& Entry(std::string_view section, std::string_view key);
    std::string FieldText(const Binding& binding) const;
    int IntValue(const SettingEntry& entry);

    QString title_;
    SetupContext context_;
    bool shown_ = false;
    bool retitle_ = false;
    std::vector<Binding> bindings_;
    std::set<SettingGroup> groups_;
};
