// The option pages of the setup sheet: Logging, Title, Format, Events,
// Nicks, NickList, DCC and Others. Plain fields are bound to the settings
// table by key; what is written here is only what a binding cannot do: the
// fields that follow a check box, the folder and file choosers, the watched
// nicks' list, the nick list's columns, and what OK starts or restarts.
#include <QCheckBox>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <string>
#include <vector>

#include "core/paths.h"
#include "frames/frame.h"
#include "irc/nick_watch.h"
#include "platform/qt/sjis_codec.h"
#include "platform/stream_socket.h"
#include "settings/formatters.h"
#include "ui/setup_effects.h"
#include "ui/setup_pages.h"

namespace {

// Builds the option pages of the setup sheet from small widget helpers. A constructor creates the
// widgets, binds them to settings keys, derives the enabled states from the loaded values and then
// lays everything out. Where a page overrides Check, it can refuse bad input; where it overrides
// Commit, it finishes the work after the bound fields have been stored, because several Commit
// methods read the new values from settings(). Lists are edited in the widgets or in change
// records and reach the settings or the nick watch only in Commit. Effects on the running program
// go through SetupEffects, NickWatch or a retitle request.
QString S(const char* text) {
    return QString::fromLatin1(text);
}

// Made without a parent; the widget takes its parent when the layout holding it is installed on a
// group or page.
QCheckBox* Box(const char* caption) {
    return new QCheckBox(S(caption));
}

QRadioButton* Radio(const char* caption) {
    return new QRadioButton(S(caption));
}

// Installing the layout makes the group the parent of the widgets in it, so the group deletes
// them. It also confines radio buttons to their own group, since Qt makes buttons of one parent
// exclude each other by default.
QGroupBox* Group(const char* caption, QLayout* layout) {
    auto* group = new QGroupBox(S(caption));
    group->setLayout(layout);
    return group;
}

// The returned layout has no parent yet; the caller must install it on a widget or add it to
// another layout.
QVBoxLayout* Column(std::initializer_list<QWidget*> widgets) {
    auto* column = new QVBoxLayout;
    for (QWidget* w : widgets) column->addWidget(w);
    return column;
}

// A label whose mnemonic focuses field.
QLabel* Caption(const char* caption, QWidget* field) {
    auto* label = new QLabel(S(caption));
    label->setBuddy(field);
    return label;
}

// The edit follows its check box: usable only while the box is ticked, and
// ticking the box takes the user to it.
void FollowBox(QCheckBox* box, std::initializer_list<QWidget*> fields) {
    // The fields are copied into a vector because the array behind an initializer_list ends with
    // the call, while the lambda stays connected to the box.
    auto apply = [fields = std::vector<QWidget*>(fields)](bool on) {
        for (QWidget* f : fields) f->setEnabled(on);
    };
    // Sets the starting state, since toggled fires only on later changes.
    apply(box->isChecked());
    QObject::connect(box, &QCheckBox::toggled, box, apply);
    // The first field in the list is the one that gets the focus, so the list must not be empty
    // and the edit must come before its label and buttons.
    QWidget* first = *fields.begin();
    // clicked, unlike toggled, is not emitted by setChecked, so the focus moves for the user's own
    // ticks and not when the program sets the box.
    QObject::connect(box, &QCheckBox::clicked, first, [first](bool on) {
        if (on) first->setFocus();
    });
}

// Return in an edit with text presses its Append button rather than the
// sheet's OK.
class ReturnPresses : public QObject {
  public:
    // The filter is a child of the edit and is deleted with it, so a caller can create it with new
    // and keep no pointer.
    ReturnPresses(QLineEdit* edit, QPushButton* button) : QObject(edit), button_(button) {
        edit->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
        // With an empty edit the key is passed on and keeps its usual meaning in the sheet.
        if (static_cast<QLineEdit*>(watched)->text().isEmpty()) return false;
        // click() does nothing on a disabled button, but the key is consumed either way and does
        // not reach the sheet.
        button_->click();
        return true;
    }

  private:
    QPushButton* button_;
};

// A small "..." button beside a path edit.
QToolButton* ChooserButton(const char* tip) {
    auto* button = new QToolButton;
    button->setText(S("..."));
    button->setToolTip(S(tip));
    // A screen reader would otherwise have just the dots to read out.
    button->setAccessibleName(S(tip));
    return button;
}

// Turns a path held as Shift-JIS into a QString for Qt's file classes. It goes through the
// platform's byte form of the name, which decodeName then reads, so Qt tests the same name that
// NativePath yields.
QString NativeToQt(const std::string& sjisPath) {
    return QFile::decodeName(QByteArray::fromStdString(NativePath(sjisPath)));
}

// ---- Logging -----------------------------------------------------------

class LogPage : public SetupPage {
  public:
    LogPage(SetupContext context, SetupEffects& effects)
        : SetupPage(S("Logging"), context), effects_(effects) {
        auto* logMain = Box("&Main window");
        auto* logChan = Box("&Channel");
        auto* logTalk = Box("&Talk/Chat");
        fileMain_ = new QLineEdit;
        dirChan_ = new QLineEdit;
        dirTalk_ = new QLineEdit;
        auto* extension = new QLineEdit;
        auto* append = Box("Open as &Append");
        auto* date = Box("Append &date to filename");
        auto* dateFormat = new QLineEdit;
        auto* newDate = Box("&Reopen at 0 o'clock");
        auto* debug = Box("De&bug log");
        Bind(logMain, "Options\\Log", "LogMain");
        Bind(fileMain_, "Options\\Log", "FileMain");
        Bind(logChan, "Options\\Log", "LogChan");
        Bind(dirChan_, "Options\\Log", "DirChan");
        Bind(logTalk, "Options\\Log", "LogTalk");
        Bind(dirTalk_, "Options\\Log", "DirTalk");
        Bind(extension, "Options\\Log", "Extension");
        Bind(append, "Options\\Log", "Append");
        Bind(date, "Options\\Log", "Date");
        Bind(dateFormat, "Options\\Log", "DateFormat");
        Bind(newDate, "Options\\Log", "NewDate");
        // This key lies in the general Options section, unlike the log keys above it.
        Bind(debug, "Options", "Debug");

        auto* files = new QGridLayout;
        // Lays out one log line and ties the edit, its label and its chooser to the box. The edit
        // comes first in the FollowBox list, so it receives the focus when the box is ticked.
        auto row = [&](int r, QCheckBox* box, const char* caption, QLineEdit* edit,
                       QToolButton* chooser) {
            QLabel* label = Caption(caption, edit);
            files->addWidget(box, r, 0);
            files->addWidget(label, r, 1);
            files->addWidget(edit, r, 2);
            files->addWidget(chooser, r, 3);
            FollowBox(box, {edit, label, chooser});
        };
        auto* chooseMain = ChooserButton("Choose the main window's log file");
        auto* chooseChan = ChooserButton("Choose the folder of channel logs");
        auto* chooseTalk = ChooserButton("Choose the folder of talk and chat logs");
        row(0, logMain, "&File:", fileMain_, chooseMain);
        row(1, logChan, "Directory&1:", dirChan_, chooseChan);
        row(2, logTalk, "Directory&2:", dirTalk_, chooseTalk);
        // The extension has no check box of its own and stays editable whichever logs are on.
        files->addWidget(Caption("&Extension:", extension), 3, 1);
        files->addWidget(extension, 3, 2);
        files->setColumnStretch(2, 1);
        connect(chooseMain, &QToolButton::clicked, this, [this] { ChooseMainFile(); });
        connect(chooseChan, &QToolButton::clicked, this, [this] { ChooseFolder(dirChan_); });
        connect(chooseTalk, &QToolButton::clicked, this, [this] { ChooseFolder(dirTalk_); });

        auto* dateRow = new QHBoxLayout;
        QLabel* dateLabel = Caption("F&ormat:", dateFormat);
        dateRow->addWidget(date);
        dateRow->addWidget(dateLabel);
        dateRow->addWidget(dateFormat, 1);
        // The date format can be edited only while the date is to be added to the file name.
        FollowBox(date, {dateFormat, dateLabel});
        auto* options = new QVBoxLayout;
        options->addWidget(append);
        options->addLayout(dateRow);
        options->addWidget(newDate);
        options->addWidget(debug);

        auto* layout = new QVBoxLayout(this);
        layout->addWidget(Group("Log files", files));
        layout->addWidget(Group("Options", options));
        layout->addStretch(1);
        // The order here is the order in which Check tests the logs and asks about their folders.
        logs_ = {{logMain, fileMain_, true}, {logChan, dirChan_, false}, {logTalk, dirTalk_, false}};
    }

  protected:
    // Every log that is on needs a folder that exists; one that does not
    // is made (one level) when the user agrees.
    bool Check() override {
        // Stops at the first log refused. A folder already created for an earlier log stays.
        for (const Log& log : logs_) {
            // A log that is off may name a missing folder, or none at all, without holding up OK.
            if (!log.box->isChecked()) continue;
            if (!CheckFolder(log)) return false;
        }
        return true;
    }
    // Logging turned on reaches the windows already open, not only the
    // next ones.
    void Commit() override { effects_.OpenLogsAll(); }

  private:
    // Pairs a log's switch with its path so that Check can treat the three alike.
    struct Log {
        QCheckBox* box;
        QLineEdit* edit;
        bool isFile;  // the main log names a file; the others a folder
    };

    // Returns true when the log's folder exists or has just been created. Otherwise the user is
    // told or asked, the focus goes to the edit, and the result is false.
    bool CheckFolder(const Log& log) {
        const std::string text = UnicodeToSjis(log.edit->text());
        // The main log names a file, so its folder part is tested; whether the file itself exists
        // does not matter.
        const std::string folder = log.isFile ? FolderOf(text) : text;
        if (folder.empty()) return Refuse(log.edit, S("Folder is not specified."));
        const QString path = NativeToQt(folder);
        // isDir is false for an ordinary file of that name too. The question is then asked, and
        // mkdir fails if the answer is Yes.
        if (QFileInfo(path).isDir()) return true;
        const QString shown = SjisToUnicode(folder);
        const auto answer = QMessageBox::question(
            this, S("Setup"), S("Folder <%1>\n does not exist. Create?").arg(shown),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
        // mkdir creates the last level only. For a/b with a missing, it fails and the warning
        // below appears.
        if (answer == QMessageBox::Yes && QDir().mkdir(path)) return true;
        // Reached with Yes only when the creation failed. A No needs no message, and both answers
        // end with the focus on the edit.
        if (answer == QMessageBox::Yes)
            QMessageBox::warning(this, S("Setup"), S("Could not create folder.\n <%1>.").arg(shown));
        log.edit->setFocus();
        return false;
    }

    // A save dialog is used because the log need not exist yet. Its overwrite question is turned
    // off, since choosing an existing file here writes nothing to it.
    void ChooseMainFile() {
        const QString chosen = QFileDialog::getSaveFileName(
            this, S("Main window's log file"), fileMain_->text(), S("All Files (*)"), nullptr,
            QFileDialog::DontConfirmOverwrite);
        // A cancelled dialog returns an empty string, which must not wipe the path already
        // entered.
        if (!chosen.isEmpty()) fileMain_->setText(chosen);
    }
    void ChooseFolder(QLineEdit* edit) {
        const QString chosen =
            QFileDialog::getExistingDirectory(this, S("Log folder"), edit->text());
        if (!chosen.isEmpty()) edit->setText(chosen);
    }

    QLineEdit* fileMain_;
    QLineEdit* dirChan_;
    QLineEdit* dirTalk_;
    std::vector<Log> logs_;
    // Held as a reference, so the effects object must outlive the page.
    SetupEffects& effects_;
};

// ---- Title -------------------------------------------------------------

class TitlePage : public SetupPage {
  public:
    explicit TitlePage(SetupContext context) : SetupPage(S("Title"), context) {
        auto* form = new QFormLayout;
        // Creates one bound edit for each title. addRow with a text makes the edit the label's
        // buddy, so the mnemonic in the caption focuses it.
        auto add = [&](const char* caption, const char* key) {
            auto* edit = new QLineEdit;
            Bind(edit, "Options\\Title", key);
            form->addRow(S(caption), edit);
        };
        add("&Main:", "Main");
        add("&Channel:", "Chan");
        add("&Talk:", "Talk");
        add("&Dcc chat:", "Chat");
        // The percent codes are shown as they are; the string must not be passed through
        // QString::arg, which would take sequences such as a percent sign and a digit for places
        // to fill.
        auto* help = new QLabel(
            S("%S: Server\n%P: Port\n%T: Target (channel or peer-nick)\n%t: Channel Topic\n"
              "%M: Channel Mode\n%@: op indicater\n%N: your nickname\n"));
        help->setTextInteractionFlags(Qt::TextSelectableByMouse);
        auto* layout = new QVBoxLayout(this);
        layout->addLayout(form);
        layout->addWidget(help);
        layout->addStretch(1);
    }

  protected:
    // Runs on each commit, whether or not a title was edited, so windows already open can pick up
    // the new formats.
    void Commit() override { RequestRetitle(); }
};

// ---- Format ------------------------------------------------------------

class FormatPage : public SetupPage {
  public:
    explicit FormatPage(SetupContext context) : SetupPage(S("Format"), context) {
        auto* shown = new QGridLayout;
        const struct {
            const char* caption;
            const char* key;
        } kShown[] = {{"&JOIN", "Join"},          {"&PART", "Part"},
                      {"&QUIT", "Quit"},          {"&KICK", "Kick"},
                      {"&TOPIC changes", "Topic"}, {"&MODE changes", "Mode"},
                      {"&NICK changes", "Nick"},  {"&CTCP query receiving", "Query"}};
        int n = 0;
        for (const auto& item : kShown) {
            auto* box = Box(item.caption);
            Bind(box, "Options\\Messages", item.key);
            // Fills downwards in columns of four. MODE has index 5, so it lands in row 5 % 4 = 1
            // and column 5 / 4 = 1.
            shown->addWidget(box, n % 4, n / 4);
            ++n;
        }

        auto* time = Box("&Show message time");
        timeFormat_ = new QLineEdit;
        nickFormat_ = new QLineEdit;
        auto* replyToMain = Box("CTCP &reply to only main frame");
        Bind(time, "Options\\Messages", "Time");
        Bind(timeFormat_, "Options\\Messages", "TimeFormat");
        Bind(nickFormat_, "Options\\Messages", "NickFormat");
        Bind(replyToMain, "Options\\Messages", "ReplyToMain");
        auto* detail = new QFormLayout;
        detail->addRow(time);
        detail->addRow(S("T&ime format:"), timeFormat_);
        detail->addRow(S("Nick &format:"), nickFormat_);
        detail->addRow(replyToMain);
        // The form creates the label in addRow, so it can be fetched only after the row has been
        // added. It is needed here to grey it together with its edit.
        auto* timeLabel = detail->labelForField(timeFormat_);
        // Done by hand rather than with FollowBox, so ticking the box enables the edit without
        // moving the focus there.
        timeFormat_->setEnabled(time->isChecked());
        timeLabel->setEnabled(time->isChecked());
        connect(time, &QCheckBox::toggled, timeFormat_, &QWidget::setEnabled);
        connect(time, &QCheckBox::toggled, timeLabel, &QWidget::setEnabled);

        auto* layout = new QVBoxLayout(this);
        layout->addWidget(Group("Show messages", shown));
        layout->addWidget(Group("Detail", detail));
        layout->addStretch(1);
    }

  protected:
    // Repairs formats that cannot be used instead of refusing OK: an empty time format and an
    // invalid nick format are replaced by the default text of their settings. It has to run after
    // the bound fields are stored, or the repaired values would be overwritten.
    void Commit() override {
        AppSettings::MessagesSection& m = settings().Messages;
        if (m.TimeFormat.empty())
            m.TimeFormat = FindSetting("Options\\Messages", "TimeFormat")->DefaultText();
        // The nick format is judged from the edit's text, and the result replaces whatever the
        // section holds.
        const std::string nick = UnicodeToSjis(nickFormat_->text());
        m.NickFormat = IsValidNickFormat(nick)
                           ? nick
                           : FindSetting("Options\\Messages", "NickFormat")->DefaultText();
    }

  private:
    QLineEdit* timeFormat_;
    QLineEdit* nickFormat_;
};

// ---- Events ------------------------------------------------------------

class EventsPage : public SetupPage {
  public:
    explicit EventsPage(SetupContext context) : SetupPage(S("Events"), context) {
        constexpr std::string_view kSection = "Options\\Event";
        auto* restore = Box("&Restore minimized window");
        auto* flashInactive = Box("Flash &Inactive window");
        auto* flashMinimized = Box("Flash &minimized window");
        auto* notify = Box("D&esktop notification");
        notify->setToolTip(S("For a private message, a keyword or your nick in a window that is "
                             "not in front"));
        auto* popup = Box("Popup &Talk frame");
        auto* whois = Box("Do &Whois query");
        auto* chatPopup = Radio("Popup &Chat frame");
        auto* chatPrompt = Radio("&Prompt");
        auto* chatIgnore = Radio("Ig&nore");
        auto* invitePrompt = Radio("Prompt &Join");
        auto* inviteJoin = Radio("Join &automatically");
        auto* inviteIgnore = Radio("I&gnore");
        auto* reconnect = Box("Reconnect on &disconnect");
        auto* rejoin = Box("Re-join on &kick");
        Bind(restore, kSection, "RestoreMinimized");
        Bind(flashInactive, kSection, "FlashInactive");
        Bind(flashMinimized, kSection, "FlashMinimized");
        Bind(notify, kSection, "Notify");
        Bind(popup, kSection, "PrivMsgPopup");
        Bind(whois, kSection, "PrivMsgWhois");
        // BindChoice receives the buttons without values, so their order is all that ties a button
        // to a stored choice. Reordering the list would change the meaning of saved settings,
        // whereas the layout below can be changed freely.
        BindChoice({chatPopup, chatPrompt, chatIgnore}, kSection, "DccChat");
        BindChoice({invitePrompt, inviteJoin, inviteIgnore}, kSection, "Invite");
        Bind(reconnect, kSection, "Reconnect");
        Bind(rejoin, kSection, "Rejoin");

        // The chat and invite buttons sit in separate group boxes, so choosing one for chats does
        // not clear the choice for invites.
        auto* grid = new QGridLayout;
        grid->addWidget(
            Group("On Message", Column({restore, flashInactive, flashMinimized, notify})), 0, 0);
        grid->addWidget(Group("On Private Message", Column({popup, whois})), 0, 1);
        grid->addWidget(Group("On DCC Chat", Column({chatPopup, chatPrompt, chatIgnore})), 1, 0);
        grid->addWidget(Group("On Invite", Column({invitePrompt, inviteJoin, inviteIgnore})), 1,
                        1);
        auto* layout = new QVBoxLayout(this);
        layout->addLayout(grid);
        layout->addWidget(reconnect);
        layout->addWidget(rejoin);
        layout->addStretch(1);
    }
};

// ---- Nicks -------------------------------------------------------------

class NicksPage : public SetupPage {
  public:
    NicksPage(SetupContext context, NickWatch* watch)
        : SetupPage(S("Nicks"), context), watch_(watch) {
        nick_ = new QLineEdit;
        nick_->setAccessibleName(S("Nick to watch"));
        nick_->setObjectName(S("nick"));
        append_ = new QPushButton(S("&Append"));
        list_ = new QListWidget;
        // Several nicks can be selected and deleted in one go; Delete is written for that.
        list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
        list_->setSortingEnabled(true);
        list_->setAccessibleName(S("Watched nicks"));
        list_->setObjectName(S("nicks"));
        delete_ = new QPushButton(S("&Delete"));
        append_->setObjectName(S("append"));
        delete_->setObjectName(S("delete"));
        auto* popup = Box("Report by &popup");
        auto* interval = new QLineEdit;
        // Room for five digits and some margin, while the upper limit of 300 needs three.
        interval->setMaximumWidth(interval->fontMetrics().horizontalAdvance(S("00000")) + 16);
        Bind(popup, "Options\\IsOn", "Popup");
        Bind(interval, "Options\\IsOn", "Interval", IntRange{10, 300});
        // The interval as the page opened, kept so that Commit can tell whether it was changed.
        interval_ = settings().IsOn.Interval;

        // Without a watch the list starts empty, and Commit leaves the watch list and its timer
        // alone.
        if (watch_)
            for (const std::string& nick : watch_->WatchedNicks())
                list_->addItem(SjisToUnicode(nick));
        append_->setEnabled(false);
        delete_->setEnabled(false);
        // Deleted together with nick_, its parent.
        new ReturnPresses(nick_, append_);
        connect(nick_, &QLineEdit::textChanged, this,
                [this](const QString& text) { append_->setEnabled(!text.isEmpty()); });
        connect(list_, &QListWidget::itemSelectionChanged, this,
                [this] { delete_->setEnabled(!list_->selectedItems().isEmpty()); });
        connect(append_, &QPushButton::clicked, this, [this] { Append(); });
        connect(delete_, &QPushButton::clicked, this, [this] { Delete(); });

        auto* entry = new QHBoxLayout;
        entry->addWidget(nick_, 1);
        entry->addWidget(append_);
        auto* listRow = new QHBoxLayout;
        listRow->addWidget(list_, 1);
        listRow->addWidget(delete_, 0, Qt::AlignTop);
        auto* watched = new QVBoxLayout;
        watched->addLayout(entry);
        watched->addLayout(listRow);
        auto* intervalRow = new QHBoxLayout;
        intervalRow->addWidget(interval);
        intervalRow->addWidget(Caption("seconds &interval", interval));
        intervalRow->addStretch(1);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(Group("Check nicks on and off", watched), 1);
        layout->addWidget(popup);
        layout->addLayout(intervalRow);
    }

  protected:
    // Passes on just the differences recorded by Append and Delete instead of replacing the watch
    // list, so nicks the user did not touch are left alone. The list is saved once after all
    // changes, and not at all when the records are empty.
    void Commit() override {
        if (watch_ && (!added_.empty() || !removed_.empty())) {
            for (const std::string& nick : removed_) watch_->RemoveWatchedNick(nick);
            for (const std::string& nick : added_) watch_->AddWatchedNick(nick);
            watch_->SaveWatchList();
        }
        // The new interval counts from now, not from the next connection.
        if (settings().IsOn.Interval != interval_ && watch_)
            watch_->StartWatchTimer(uint32_t(settings().IsOn.Interval));
    }

  private:
    // Drops nick from records when it is there; true then.
    static bool Cancel(std::vector<std::string>& records, const std::string& nick) {
        // Compared with SameNick rather than as plain strings, so a nick retyped in another form
        // that counts as the same still cancels its record.
        auto it = std::find_if(records.begin(), records.end(),
                               [&](const std::string& r) { return SameNick(r, nick); });
        if (it == records.end()) return false;
        records.erase(it);
        return true;
    }

    // Adds a nick to the list and notes it for Commit. A nick already listed is just selected and
    // leaves no record, so no second row appears.
    void Append() {
        const QString text = nick_->text();
        if (text.isEmpty()) return;
        nick_->clear();
        QListWidgetItem* item = nullptr;
        // MatchFixedString compares whole strings without regard to case, so typing BOB finds a
        // listed bob.
        const QList<QListWidgetItem*> found = list_->findItems(text, Qt::MatchFixedString);
        if (!found.isEmpty()) {
            item = found.front();
        } else {
            const std::string nick = UnicodeToSjis(text);
            // Only the net change is kept. A watched nick that was deleted and is typed again just
            // loses its removal record, and Commit has nothing to do for it.
            if (!Cancel(removed_, nick)) added_.push_back(nick);
            item = new QListWidgetItem(text, list_);
        }
        // The earlier selection is dropped so that a following Delete affects this nick alone.
        list_->clearSelection();
        list_->setCurrentItem(item, QItemSelectionModel::ClearAndSelect);
        append_->setEnabled(false);
        delete_->setEnabled(!list_->selectedItems().isEmpty());
        nick_->setFocus();
    }

    // Removes the selected nicks from the list and notes them for Commit. Nothing reaches the
    // watch until then.
    void Delete() {
        delete_->setEnabled(false);
        std::vector<int> rows;
        for (QListWidgetItem* item : list_->selectedItems()) rows.push_back(list_->row(item));
        // Sorting through reverse iterators puts the highest row first. With rows 1 and 3
        // selected, 3 is taken first and 1 is still right; the other way round, the item at 3
        // would have moved to 2.
        std::sort(rows.rbegin(), rows.rend());
        for (int row : rows) {
            // takeItem hands the item over to the caller, so it is freed here at the end of each
            // round.
            std::unique_ptr<QListWidgetItem> item(list_->takeItem(row));
            const std::string nick = UnicodeToSjis(item->text());
            // A nick appended while the page was open and then deleted disappears from added_ and
            // needs no removal.
            if (!Cancel(added_, nick)) removed_.push_back(nick);
        }
        list_->setFocus();
    }

    NickWatch* watch_;
    QLineEdit* nick_;
    QPushButton* append_;
    QListWidget* list_;
    QPushButton* delete_;
    int32_t interval_;
    // Nicks to add and to remove at Commit, held in Shift-JIS as the watch takes them. An entry in
    // one list is cancelled by the opposite action instead of being entered in the other.
    std::vector<std::string> added_, removed_;
};

// ---- NickList ----------------------------------------------------------

class NickListPage : public SetupPage {
  public:
    NickListPage(SetupContext context, SetupEffects& effects)
        : SetupPage(S("NickList"), context), effects_(effects) {
        list_ = new QListWidget;
        list_->setAccessibleName(S("Items on the nick list"));
        list_->setObjectName(S("kinds"));
        const NickListItems& items = settings().NickList.Items;
        // The shown kinds come first, ticked and in their saved order; those of the kinds 0 to 3
        // not among them follow unticked. Saved items 2, 0 give the rows 2, 0, 1, 3 with the first
        // two ticked.
        for (int32_t kind : items) AddKind(kind, true);
        for (int32_t kind = 0; kind < 4; ++kind)
            if (std::find(items.begin(), items.end(), kind) == items.end()) AddKind(kind, false);
        up_ = new QPushButton(S("&Up"));
        down_ = new QPushButton(S("&Down"));
        up_->setObjectName(S("up"));
        auto* buttons = Column({up_, down_});
        buttons->addStretch(1);
        auto* itemsRow = new QHBoxLayout;
        itemsRow->addWidget(list_, 1);
        itemsRow->addLayout(buttons);

        auto* top = Radio("&Top");
        auto* left = Radio("&Left");
        auto* right = Radio("&Right");
        auto* bottom = Radio("&Bottom");
        // As with the other choices, the order of the buttons decides which stored position each
        // stands for.
        BindChoice({top, left, right, bottom}, "Options\\NickList", "Position");
        // The item list is written to the settings by Commit and not by a binding, so its group is
        // named for saving here.
        AlsoSave(SettingGroup::kNickList);

        // Done before the signals are connected; otherwise selecting the first row would set
        // changed_ on a page nobody has touched.
        list_->setCurrentRow(0);
        UpdateButtons();
        connect(list_, &QListWidget::currentRowChanged, this, [this] {
            changed_ = true;
            UpdateButtons();
        });
        // A tick set or cleared by the user arrives here and is enough to make Commit rebuild the
        // items.
        connect(list_, &QListWidget::itemChanged, this, [this] { changed_ = true; });
        connect(up_, &QPushButton::clicked, this, [this] { Move(-1); });
        connect(down_, &QPushButton::clicked, this, [this] { Move(1); });

        auto* layout = new QVBoxLayout(this);
        layout->addWidget(Group("Show &items on Nicklist", itemsRow), 1);
        auto* position = new QHBoxLayout;
        for (QRadioButton* r : {top, left, right, bottom}) position->addWidget(r);
        position->addStretch(1);
        layout->addWidget(Group("&Position", position));
    }

  protected:
    // Rebuilds the shown kinds from the ticked rows, top to bottom, and then has the nick lists
    // follow. Nothing is rewritten when the list was left alone.
    void Commit() override {
        if (!changed_) return;
        NickListItems items;
        for (int row = 0; row < list_->count(); ++row) {
            const QListWidgetItem* item = list_->item(row);
            // The kind is read from the item's data because row numbers say nothing after a move.
            // Rows 2, 0, 1, 3 with 1 unticked give the items 2, 0, 3.
            if (item->checkState() == Qt::Checked) items.push_back(item->data(Qt::UserRole).toInt());
        }
        settings().NickList.Items = items;
        effects_.ApplyNickListSettings();
    }

  private:
    void AddKind(int32_t kind, bool shown) {
        auto* item = new QListWidgetItem(SjisToUnicode(std::string(NickListColumnOf(kind).caption)),
                                         list_);
        // Stored with the item, so it travels along when Move takes the item out and puts it back.
        item->setData(Qt::UserRole, kind);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(shown ? Qt::Checked : Qt::Unchecked);
    }
    // With no current row, row is -1 and both buttons are off. The first row cannot go up and the
    // last cannot go down.
    void UpdateButtons() {
        const int row = list_->currentRow();
        up_->setEnabled(row > 0);
        down_->setEnabled(row >= 0 && row + 1 < list_->count());
    }
    // Shifts the current row by one place, up for -1 and down for 1, and keeps it selected so that
    // repeated clicks carry the same item on.
    void Move(int delta) {
        const int row = list_->currentRow();
        const int to = row + delta;
        if (row < 0 || to < 0 || to >= list_->count()) return;
        // Between takeItem and insertItem the list does not own the item, so nothing may return in
        // between or it would leak.
        QListWidgetItem* item = list_->takeItem(row);
        // The target index holds in both directions. Moving row 1 down gives 2; once row 1 is out,
        // the former row 2 is at 1, and inserting at 2 puts the item behind it.
        list_->insertItem(to, item);
        // Taking the item out made another row current, so the selection is set back to the moved
        // one.
        list_->setCurrentRow(to);
        changed_ = true;
        UpdateButtons();
    }

    SetupEffects& effects_;
    QListWidget* list_;
    QPushButton* up_;
    QPushButton* down_;
    bool changed_ = false;
};

// ---- DCC ---------------------------------------------------------------

bool UsableFakeAddress(const QString& text) {
    uint32_t address = 0;
    return ParseDottedIpv4(UnicodeToSjis(text.trimmed()), address) && address != 0 &&
           address != kNoAddress;
}

class DccPage : public SetupPage {
  public:
    explicit DccPage(SetupContext context) : SetupPage(S("DCC"), context) {
        constexpr std::string_view kSection = "Options\\DCC";
        auto* packets = new QLineEdit;
        auto* crlf = Radio("&CR/LF");
        auto* lf = Radio("&LF");
        auto* jis = Radio("&JIS");
        auto* sjis = Radio("&SJIS");
        auto* utf8 = Radio("&UTF-8");
        auto* automatic = Radio("Au&tomatic (as the partner writes)");
        fake_ = Box("&Fake address:");
        auto_ = Box("Auto fake (&Decide by WHOIS)");
        address_ = new QLineEdit;
        auto* port = new QLineEdit;
        // From 1 to 32 packets; the port below may be anything from 0 to 65535.
        Bind(packets, kSection, "DccSendPackets", IntRange{1, 32});
        BindChoice({crlf, lf}, kSection, "ChatEOL");
        BindChoice({jis, sjis, utf8, automatic}, kSection, "ChatCode");
        Bind(fake_, kSection, "UseFakeAddr");
        Bind(auto_, kSection, "UseFakeAuto");
        Bind(address_, kSection, "FakeAddr");
        Bind(port, kSection, "Port", IntRange{0, 65535});
        // Another address, learned while the sheet is open, stays when the
        // typed one is not in use.
        TakeOnlyWhile(address_, [this] { return AddressInUse(); });

        auto* form = new QFormLayout;
        form->addRow(S("DCC-Send packets precedin&g:"), packets);
        auto* eol = new QHBoxLayout;
        eol->addWidget(crlf);
        eol->addWidget(lf);
        eol->addStretch(1);
        auto* code = new QHBoxLayout;
        code->addWidget(jis);
        code->addWidget(sjis);
        code->addWidget(utf8);
        code->addWidget(automatic);
        code->addStretch(1);
        auto* fakeForm = new QFormLayout;
        fakeForm->addRow(fake_);
        fakeForm->addRow(auto_);
        fakeForm->addRow(S("&Address:"), address_);
        fakeForm->addRow(S("&Port:"), port);

        auto* layout = new QVBoxLayout(this);
        layout->addLayout(form);
        // End of line and character code are in separate groups, so that each set of radio buttons
        // keeps its own choice.
        layout->addWidget(Group("DCC-Chat EOL to send", eol));
        layout->addWidget(Group("DCC-Chat kanji code", code));
        layout->addWidget(Group("Address and port", fakeForm));
        layout->addStretch(1);

        // Called after the binding, so the first enabled states follow the loaded settings.
        UpdateStates();
        for (QCheckBox* box : {fake_, auto_})
            connect(box, &QCheckBox::clicked, this, [this] {
                UpdateStates();
                // Takes the user to the address only when it is needed and not yet usable; a good
                // address is left without moving the focus.
                if (AddressInUse() && !UsableFakeAddress(address_->text())) address_->setFocus();
            });
    }

  protected:
    bool Check() override {
        // An address that is not in use may be empty or malformed without blocking OK. The same
        // test decides whether the edit is enabled, so the user is never stopped by a greyed
        // field.
        if (!AddressInUse() || UsableFakeAddress(address_->text())) return true;
        QMessageBox::warning(this, S("Setup"), S("Enter valid ip-address."));
        address_->setFocus();
        // The bad address is selected so that typing replaces it.
        address_->selectAll();
        return false;
    }

  private:
    // The typed address counts only with the fake address on and the automatic one off. With both
    // ticked, or with the first box clear, it is ignored.
    bool AddressInUse() const { return fake_->isChecked() && !auto_->isChecked(); }
    void UpdateStates() {
        // The automatic choice has a meaning only under a fake address, so it is greyed without
        // one; its tick is kept. The port does not depend on either box.
        auto_->setEnabled(fake_->isChecked());
        address_->setEnabled(AddressInUse());
    }

    QCheckBox* fake_;
    QCheckBox* auto_;
    QLineEdit* address_;
};

// ---- Others ------------------------------------------------------------

class OthersPage : public SetupPage {
  public:
    OthersPage(SetupContext context, SetupEffects& effects)
        : SetupPage(S("Others"), context), effects_(effects) {
        const struct {
            const char* caption;
            const char* key;
        } kBoxes[] = {
            {"Minimize window by &return-key", "MinimizeByReturnKey"},
            {"Supplement destination &nick to input bar", "DestNick"},
            {"Simulate &Identd", "Identd"},
            {"&Connect on startup", "ConnectOnStartup"},
            {"Auto minimize &main-frame", "MinimizeMain"},
            {"&Hide main-frame on minimize", "HideMain"},
            {"Server names &auto collection", "ServerCollection"},
            {"Do &whois in detail", "WhoisDetail"},
            {"Confirm multi-line &paste", "ConfirmPaste"},
            {"IM&E-ON for new frames", "ImeOn"},
            {"Co&lour each nick", "NickColours"},
        };
        auto* boxes = new QGridLayout;
        int n = 0;
        for (const auto& item : kBoxes) {
            auto* box = Box(item.caption);
            Bind(box, "Options", item.key);
            // Fills columns of five. The eleventh box has index 10, so it goes to row 10 % 5 = 0
            // and column 10 / 5 = 2.
            boxes->addWidget(box, n % 5, n / 5);
            ++n;
        }

        browserBox_ = Box("Specify &browser path...");
        browser_ = new QLineEdit;
        // The path is changed through the check box alone: ticking it opens the chooser, and
        // clearing it empties the path.
        browser_->setReadOnly(true);
        browser_->setAccessibleName(S("Browser program"));
        auto* controlChar = new QLineEdit;
        // The setting is a single character, so no more can be typed.
        controlChar->setMaxLength(1);
        controlChar->setMaximumWidth(controlChar->fontMetrics().horizontalAdvance(S("WW")) + 16);
        Bind(browser_, "Options", "Browser");
        Bind(controlChar, "Options", "ControlChar");
        // An empty edit keeps the character in use.
        TakeOnlyWhile(controlChar, [controlChar] { return !controlChar->text().isEmpty(); });
        // The box has no setting of its own; a path that is not empty means ticked. The edit must
        // therefore be bound before this line.
        browserBox_->setChecked(!browser_->text().isEmpty());
        // Connected to clicked, so the setChecked above does not open the file dialog when the
        // page is built.
        connect(browserBox_, &QCheckBox::clicked, this, [this](bool on) { ChooseBrowser(on); });

        auto* browserRow = new QHBoxLayout;
        browserRow->addWidget(browserBox_);
        browserRow->addWidget(browser_, 1);
        auto* charRow = new QHBoxLayout;
        charRow->addWidget(Caption("C&ontrol Char:", controlChar));
        charRow->addWidget(controlChar);
        charRow->addStretch(1);
        // What a channel or talk window sends in until it is given its own
        // code from its Sending code menu.
        auto* jis = Radio("&JIS");
        auto* utf8 = Radio("&UTF-8");
        auto* automatic = Radio("Au&tomatic (as last spoken to)");
        // The buttons' order again stands for the stored value, so a new code must not be put
        // between the existing ones without regard to saved settings.
        BindChoice({jis, utf8, automatic}, "Codes", "SendCode");
        auto* codeRow = new QHBoxLayout;
        codeRow->addWidget(new QLabel(S("Sending code of new windows:")));
        codeRow->addWidget(jis);
        codeRow->addWidget(utf8);
        codeRow->addWidget(automatic);
        codeRow->addStretch(1);
        // What the lines of all windows may take together; past it the
        // oldest lines of the largest windows go (the log keeps them).
        auto* scrollback = new QLineEdit;
        scrollback->setMaximumWidth(scrollback->fontMetrics().horizontalAdvance(S("000000")) + 16);
        // Accepts 16 to 16384 megabytes; the edit above is made wide enough for six digits.
        Bind(scrollback, "Options", "ScrollbackMB", IntRange{16, 16384});
        auto* scrollbackRow = new QHBoxLayout;
        scrollbackRow->addWidget(Caption("Scrollbac&k of all windows (MB):", scrollback));
        scrollbackRow->addWidget(scrollback);
        scrollbackRow->addStretch(1);
        auto* layout = new QVBoxLayout(this);
        layout->addLayout(boxes);
        layout->addLayout(browserRow);
        layout->addLayout(charRow);
        layout->addLayout(codeRow);
        layout->addLayout(scrollbackRow);
        layout->addStretch(1);
    }

  protected:
    // The responder follows the option at once while connected.
    void Commit() override { effects_.FollowIdent(settings().Options.Identd != 0); }

  private:
    // The program is taken by its path as chosen; it is run only when a
    // web address is opened, never through a shell.
    void ChooseBrowser(bool on) {
        // Clearing the box empties the path, and the empty path is what gets stored through the
        // binding.
        if (!on) {
            browser_->clear();
            return;
        }
        QFileDialog dialog(this, S("Select browser program"), browser_->text());
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setNameFilters({S("Programs (*)")});
        dialog.setOption(QFileDialog::ReadOnly, false);
        // A cancelled dialog leaves the path in the edit unchanged.
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            browser_->setText(dialog.selectedFiles().front());
    }

    SetupEffects& effects_;
    QCheckBox* browserBox_;
    QLineEdit* browser_;
};

}  // namespace

// The page keeps a reference to effects, which must therefore outlive it. The same holds for the
// nick list page and the page of other options.
std::unique_ptr<SetupPage> MakeLogPage(SetupContext context, SetupEffects& effects) {
    return std::make_unique<LogPage>(context, effects);
}
std::unique_ptr<SetupPage> MakeTitlePage(SetupContext context) {
    return std::make_unique<TitlePage>(context);
}
std::unique_ptr<SetupPage> MakeFormatPage(SetupContext context) {
    return std::make_unique<FormatPage>(context);
}
std::unique_ptr<SetupPage> MakeEventsPage(SetupContext context) {
    return std::make_unique<EventsPage>(context);
}
// watch may be null. The page then still shows and stores its bound fields, but nicks entered on
// it go nowhere.
std::unique_ptr<SetupPage> MakeNicksPage(SetupContext context, NickWatch* watch) {
    return std::make_unique<NicksPage>(context, watch);
}
std::unique_ptr<SetupPage> MakeNickListPage(SetupContext context, SetupEffects& effects) {
    return std::make_unique<NickListPage>(context, effects);
}
std::unique_ptr<SetupPage> MakeDccPage(SetupContext context) {
    return std::make_unique<DccPage>(context);
}
std::unique_ptr<SetupPage> MakeOthersPage(SetupContext context, SetupEffects& effects) {
    return std::make_unique<OthersPage>(context, effects);
}
