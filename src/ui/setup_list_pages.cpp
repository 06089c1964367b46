// The Beep, Keyword and Plugin pages: the sound events with their wave
// files, the highlighted words, and the loaded plug-ins with their property
// functions.
#include <QCheckBox>
#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "notify/keywords.h"
#include "notify/sound_events.h"
#include "platform/qt/sjis_codec.h"
#include "platform/sound.h"
#include "plugins/plugin_loader.h"
#include "ui/setup_pages.h"

namespace {

// Builds three pages of the setup sheet, each working on its own copy of the data until Commit.
// The beep page copies the event settings into rows_, lets mouse and Space change those rows,
// repaints the tree from them, and writes them back on Commit. The keyword page uses its list
// widget as the working copy and hands the whole list over on Commit. The plug-in page stores
// nothing and only asks the loader what the current row allows. The classes are private to this
// file, so callers reach them through the Make functions at the end, and the objects passed in may
// be null.
QPushButton* Button(const QString& caption, const char* name, QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(false);
    return button;
}

// ---- Beep ---------------------------------------------------------------------

// One row per sound event: its switch with its name, and whether its wave
// file is played with the file's path.
class BeepPage : public SetupPage {
  public:
    BeepPage(SetupContext context, Sound* sound)
        : SetupPage(QStringLiteral("Beep"), context), sound_(sound) {
        tree_ = new QTreeWidget(this);
        tree_->setObjectName(QStringLiteral("events"));
        tree_->setColumnCount(2);
        tree_->setHeaderLabels({QStringLiteral("Event"), QStringLiteral("Sound File")});
        tree_->setRootIsDecorated(false);
        tree_->setUniformRowHeights(true);
        tree_->setAllColumnsShowFocus(true);
        tree_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
        // The filter sees Space before the tree does; otherwise the tree would toggle a check box
        // itself instead of running Cycle.
        tree_->installEventFilter(this);
        choose_ = Button(QStringLiteral("&File..."), "chooseFile", this);
        test_ = Button(QStringLiteral("&Test"), "test", this);

        const auto table = SoundEventTable();
        // Items are added in event order, so a tree row, an index into rows_ and an index into the
        // sound event table are the same number. Sorting the tree would break this.
        for (size_t i = 0; i < kSoundEventCount; ++i) {
            const AppSettings::BeepEvent& event = settings().Beep.events[i];
            rows_[i] = {event.enabled != 0, event.useFile, event.file};
            auto* item = new QTreeWidgetItem(tree_);
            item->setText(0, SjisToUnicode(table[i].displayName));
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        }
        // The rows are filled before the signals are connected below, so building the page does
        // not count as ticking.
        for (size_t i = 0; i < kSoundEventCount; ++i) Show(int(i));
        tree_->setCurrentItem(tree_->topLevelItem(0));

        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        buttons->addWidget(choose_);
        buttons->addWidget(test_);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(tree_, 1);
        layout->addLayout(buttons);
        // The rows are not bound fields, so the page names the settings group it changes in
        // Commit.
        AlsoSave(SettingGroup::kBeep);

        connect(tree_, &QTreeWidget::itemChanged, this,
                [this](QTreeWidgetItem* item, int column) { Ticked(item, column); });
        // Qt emits itemChanged for a click on a check box before it emits itemClicked. Ticked
        // therefore runs first and can tell Clicked, through justTicked_, that the click is used
        // up.
        connect(tree_, &QTreeWidget::itemClicked, this,
                [this](QTreeWidgetItem* item, int column) { Clicked(item, column); });
        connect(choose_, &QPushButton::clicked, this, [this] {
            if (const int row = CurrentRow(); row >= 0) ChooseFileFor(row);
        });
        connect(test_, &QPushButton::clicked, this, [this] { TestPlay(); });
    }

  protected:
    // Space is consumed even when no row is current, so it never reaches the tree's own handling.
    // Other keys go on to the base class.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == tree_ && event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
            if (const int row = CurrentRow(); row >= 0) Cycle(row);
            return true;
        }
        return SetupPage::eventFilter(watched, event);
    }

    // Copies the rows into the settings as they stand, including the path of a file that is not in
    // use.
    void Commit() override {
        for (size_t i = 0; i < kSoundEventCount; ++i) {
            AppSettings::BeepEvent& event = settings().Beep.events[i];
            event.enabled = rows_[i].enabled ? 1 : 0;
            event.useFile = rows_[i].useFile;
            event.file = rows_[i].file;
        }
    }

  private:
    // The edited state of one event. The path outlives useFile, so ticking the file box again can
    // reuse it without asking.
    struct Row {
        bool enabled = false;
        bool useFile = false;
        std::string file;
    };

    // Gives -1 when the tree has no current item; callers test for that before indexing rows_.
    int CurrentRow() const { return tree_->indexOfTopLevelItem(tree_->currentItem()); }

    // Repaints one tree row from rows_, which holds the truth. Each setter below can emit
    // itemChanged, so showing_ is raised around them to keep Ticked from taking the page's own
    // changes for the user's.
    void Show(int row) {
        const Row& r = rows_[size_t(row)];
        QTreeWidgetItem* item = tree_->topLevelItem(row);
        showing_ = true;
        item->setCheckState(0, r.enabled ? Qt::Checked : Qt::Unchecked);
        item->setCheckState(1, r.useFile ? Qt::Checked : Qt::Unchecked);
        item->setText(1, SjisToUnicode(r.file));
        // A file not in use is greyed.
        const QPalette::ColorGroup group = r.useFile ? QPalette::Active : QPalette::Disabled;
        item->setForeground(1, palette().brush(group, QPalette::Text));
        showing_ = false;
    }

    // Turns a changed check box into a row state and repaints both columns, since one box can move
    // the other. Turning an event off also stops using its file; ticking the file box turns the
    // event on.
    void Ticked(QTreeWidgetItem* item, int column) {
        if (showing_) return;
        const int row = tree_->indexOfTopLevelItem(item);
        if (row < 0) return;
        Row& r = rows_[size_t(row)];
        const bool on = item->checkState(column) == Qt::Checked;
        // Set before the chooser can open, so that the itemClicked following the same click is
        // ignored.
        justTicked_ = true;
        if (column == 0) {
            r.enabled = on;
            if (!on) r.useFile = false;
        } else if (column == 1) {
            r.useFile = on;
            if (on) {
                r.enabled = true;
                // Asks only when no path is remembered. For an event that is off with no file,
                // ticking the file box and cancelling the chooser leaves it on with the plain
                // beep.
                if (r.file.empty() && !ChooseFile(r)) r.useFile = false;
            }
        }
        Show(row);
    }

    // A click on the file text chooses a file; a click on a box has been
    // handled as a tick already.
    void Clicked(QTreeWidgetItem* item, int column) {
        // The flag is read and cleared together, so one tick swallows one click and the next click
        // on the file text works again.
        const bool ticked = justTicked_;
        justTicked_ = false;
        if (ticked || column != 1) return;
        const int row = tree_->indexOfTopLevelItem(item);
        if (row >= 0) ChooseFileFor(row);
    }

    // A chosen file is put to use at once. Cancelling leaves the row as it was; Show then repaints
    // the same state.
    void ChooseFileFor(int row) {
        Row& r = rows_[size_t(row)];
        if (ChooseFile(r)) r.useFile = true;
        Show(row);
    }

    // Space: off, then on with the beep, then on with a file.
    void Cycle(int row) {
        // Cancelling the chooser in the middle step goes on to off, so the cycle never sticks at
        // the beep. From off, Space gives the beep, Space with a cancel gives off again, and Space
        // with a file chosen gives the file.
        Row& r = rows_[size_t(row)];
        if (!r.enabled) {
            r.enabled = true;
            r.useFile = false;
        } else if (!r.useFile) {
            if (ChooseFile(r)) {
                r.useFile = true;
            } else {
                r.enabled = false;
            }
        } else {
            r.enabled = false;
            r.useFile = false;
        }
        Show(row);
    }

    // The path is kept as chosen; nothing but the sound player opens it.
    bool ChooseFile(Row& r) {
        QFileDialog dialog(this, QStringLiteral("Select Wave File"));
        dialog.setObjectName(QStringLiteral("waveChooser"));
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setDefaultSuffix(QStringLiteral("wav"));
        dialog.setNameFilters(
            {QStringLiteral("Wave Files(*.wav)"), QStringLiteral("All Files (*)")});
        // Starts at the remembered path, so confirming the dialog straight away keeps it.
        if (!r.file.empty()) dialog.selectFile(SjisToUnicode(r.file));
        // r.file is written only after this test, so a cancelled dialog keeps the old path.
        // Whether the file is used is left to the caller.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
        r.file = UnicodeToSjis(dialog.selectedFiles().front());
        return true;
    }

    // Plays what the row would sound, whether or not the event is on.
    void TestPlay() {
        // Works on the edited row rather than the saved settings, so a choice can be heard before
        // it is committed.
        const int row = CurrentRow();
        if (row < 0 || !sound_) return;
        const Row& r = rows_[size_t(row)];
        // A row marked for a file but without a path falls back to the beep of its event.
        if (r.useFile && !r.file.empty())
            sound_->PlayFile(row, r.file);
        else
            sound_->Beep(SoundEventTable()[size_t(row)].beepType);
    }

    // May be null; Test then does nothing.
    Sound* sound_;
    QTreeWidget* tree_;
    QPushButton* choose_;
    QPushButton* test_;
    std::array<Row, kSoundEventCount> rows_;
    // True while Show writes to the tree; Ticked returns at once then.
    bool showing_ = false;
    // Carries one tick from Ticked to the Clicked call that follows it.
    bool justTicked_ = false;
};

// ---- Keyword ------------------------------------------------------------------

class KeywordPage : public SetupPage {
  public:
    KeywordPage(SetupContext context, KeywordList* keywords)
        : SetupPage(QStringLiteral("Keyword"), context), keywords_(keywords) {
        edit_ = new QLineEdit(this);
        edit_->setObjectName(QStringLiteral("keyword"));
        append_ = Button(QStringLiteral("&Append"), "append", this);
        list_ = new QListWidget(this);
        list_->setObjectName(QStringLiteral("keywords"));
        // New words land in their sorted place, and Commit hands the words over in that order.
        list_->setSortingEnabled(true);
        delete_ = Button(QStringLiteral("&Delete"), "delete", this);
        auto* match = new QGroupBox(QStringLiteral("On match"), this);
        auto* wholeLine = new QCheckBox(QStringLiteral("&Emphasize whole line"), match);
        auto* restore = new QCheckBox(QStringLiteral("&Restore minimized window"), match);
        auto* matchLayout = new QVBoxLayout(match);
        matchLayout->addWidget(wholeLine);
        matchLayout->addWidget(restore);

        auto* grid = new QGridLayout(this);
        grid->addWidget(edit_, 0, 0);
        grid->addWidget(append_, 0, 1);
        grid->addWidget(list_, 1, 0, 2, 1);
        grid->addWidget(delete_, 1, 1, Qt::AlignTop);
        grid->addWidget(match, 3, 0, 1, 2);

        Bind(wholeLine, "Options\\Keyword", "WholeLine");
        Bind(restore, "Options\\Keyword", "Restore");
        // Without a keyword list the page starts empty and Commit changes nothing.
        if (keywords_)
            for (const std::string& word : keywords_->Keywords())
                list_->addItem(SjisToUnicode(word));
        append_->setEnabled(false);
        delete_->setEnabled(false);

        connect(edit_, &QLineEdit::textChanged, this,
                [this](const QString& text) { append_->setEnabled(!text.isEmpty()); });
        // Enter gets the same action as the Append button. Append tests for empty text itself,
        // because this path does not depend on the button being enabled.
        TakeEnter(edit_, [this] { Append(); });
        connect(list_, &QListWidget::itemSelectionChanged, this,
                [this] { delete_->setEnabled(!list_->selectedItems().isEmpty()); });
        connect(append_, &QPushButton::clicked, this, [this] { Append(); });
        connect(delete_, &QPushButton::clicked, this, [this] { Delete(); });
    }

  protected:
    void Commit() override {
        if (!keywords_) return;
        std::vector<std::string> words;
        // The words are read back from the widget, converted to Shift-JIS, and replace the old
        // list as a whole rather than as single additions and removals.
        for (int i = 0; i < list_->count(); ++i)
            words.push_back(UnicodeToSjis(list_->item(i)->text()));
        keywords_->ReplaceKeywords(std::move(words));
        // The two flags are saved with the page's bound fields.
        keywords_->SaveKeywordList();
    }

  private:
    void Append() {
        const QString text = edit_->text();
        if (text.isEmpty()) return;
        // Constructing the item with the list as parent inserts it and gives the list ownership.
        auto* item = new QListWidgetItem(text, list_);
        list_->setCurrentItem(item);
        // Clearing the edit fires textChanged, which disables Append until something is typed; the
        // focus then returns for the next word.
        edit_->clear();
        edit_->setFocus();
    }

    void Delete() {
        const int row = list_->currentRow();
        if (row < 0) return;
        // takeItem gives up the list's ownership, so the pointer here frees the item, after its
        // text has been read below.
        std::unique_ptr<QListWidgetItem> item(list_->takeItem(row));
        // Selects the word that moved into the gap, or the new last one. Deleting row 2 of three
        // words leaves two, and min(2, 1) selects row 1.
        if (list_->count() > 0) list_->setCurrentRow(std::min(row, list_->count() - 1));
        // The deleted word goes back into the edit, where it can be corrected and appended again.
        edit_->setText(item->text());
    }

    KeywordList* keywords_;
    QLineEdit* edit_;
    QPushButton* append_;
    QListWidget* list_;
    QPushButton* delete_;
};

// ---- Plugin -------------------------------------------------------------------

// The loaded plug-ins. A tick switches nothing: every plug-in loaded hears
// every message; it only lets "Property" call the plug-in's own settings.
class PluginPage : public SetupPage {
  public:
    PluginPage(SetupContext context, PluginLoader* plugins)
        : SetupPage(QStringLiteral("Plugin"), context), plugins_(plugins) {
        list_ = new QListWidget(this);
        list_->setObjectName(QStringLiteral("plugins"));
        property_ = Button(QStringLiteral("&Property"), "property", this);
        auto* hint = new QLabel(QStringLiteral("(Check for enable)"), this);
        auto* grid = new QGridLayout(this);
        grid->addWidget(list_, 0, 0, 2, 1);
        grid->addWidget(property_, 0, 1, Qt::AlignTop);
        grid->addWidget(hint, 2, 0);
        if (plugins_)
            for (size_t i = 0; i < plugins_->size(); ++i) {
                // Rows follow the loader's order and are not sorted, so a row number is also the
                // plug-in's index.
                auto* item = new QListWidgetItem(SjisToUnicode(plugins_->name(i)), list_);
                item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
                item->setCheckState(Qt::Unchecked);
            }
        // Selected before the signals are connected, so UpdateProperty is called by hand at the
        // end of the constructor.
        list_->setCurrentRow(0);
        connect(list_, &QListWidget::currentRowChanged, this, [this] { UpdateProperty(); });
        connect(list_, &QListWidget::itemChanged, this, [this] { UpdateProperty(); });
        connect(property_, &QPushButton::clicked, this, [this] {
            // The conditions are tested again at the click, and a null loader gives no index, so
            // it is not dereferenced here.
            if (const std::optional<size_t> index = Usable()) plugins_->CallProperty(*index);
        });
        UpdateProperty();
    }

  private:
    // Gives the index of the current plug-in when it is ticked and has a property function,
    // otherwise nothing. Both the button's state and its click go through here, so they cannot
    // disagree on the conditions.
    std::optional<size_t> Usable() const {
        const int row = list_->currentRow();
        if (!plugins_ || row < 0 || size_t(row) >= plugins_->size()) return std::nullopt;
        if (list_->item(row)->checkState() != Qt::Checked) return std::nullopt;
        if (!plugins_->HasProperty(size_t(row))) return std::nullopt;
        return size_t(row);
    }
    void UpdateProperty() { property_->setEnabled(Usable().has_value()); }

    PluginLoader* plugins_;
    QListWidget* list_;
    QPushButton* property_;
};

}  // namespace

// The page keeps the pointer and does not own it, so a sound object passed in must outlive the
// page.
std::unique_ptr<SetupPage> MakeBeepPage(SetupContext context, Sound* sound) {
    return std::make_unique<BeepPage>(context, sound);
}

std::unique_ptr<SetupPage> MakeKeywordPage(SetupContext context, KeywordList* keywords) {
    return std::make_unique<KeywordPage>(context, keywords);
}

std::unique_ptr<SetupPage> MakePluginPage(SetupContext context, PluginLoader* plugins) {
    return std::make_unique<PluginPage>(context, plugins);
}
