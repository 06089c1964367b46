// The Server, User, Channels, Fonts, Beep and Keyword pages on their own,
// shown and driven as a user would, then left and confirmed: what reaches
// the settings, the lists, the files and the open windows.
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "app/seltr_app.h"
#include "core_rig.h"
#include "fake_sound.h"
#include "mnemonics.h"
#include "platform/qt/posix_dynamic_library.h"
#include "platform/qt/qt_sound.h"
#include "platform/qt/sjis_codec.h"
#include "plugins/plugin_loader.h"
#include "program_rig.h"
#include "settings/channel_store.h"
#include "settings/font_set.h"
#include "settings/send_codes.h"
#include "settings/server_list.h"
#include "ui/core_setup_effects.h"
#include "ui/font_map.h"
#include "ui/frame_widget.h"
#include "ui/input_bar.h"
#include "ui/qt_desktop.h"
#include "ui/setup_pages.h"
#include "ui/setup_sheet.h"
#include "widget_fixtures.h"

namespace {

// Runs act on the next modal window once it is up (a message box, a
// chooser), from the nested event loop that shows it.
void OnModal(std::function<void(QWidget*)> act) {
    // The timer fires only inside an event loop, so arm it before the call that opens the modal:
    // that call blocks in a nested loop, where the poll every 5 ms finds the window. The timer has
    // no parent and removes itself once act has a window to work on.
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act = std::move(act)] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) return;
        // Stopped before act runs, because act may spin an event loop of its own and a running
        // timer would call it again. deleteLater is needed since this code runs inside the timer's
        // own signal.
        timer->stop();
        timer->deleteLater();
        act(modal);
    });
    timer->start();
}

// The text of the next message box, which is then closed.
std::shared_ptr<QString> CaptureMessage() {
    // Shared with the timer's callback, because the text is filled in long after this function has
    // returned. Callers read it only after the blocking call, such as Leave or a click, has come
    // back.
    auto text = std::make_shared<QString>();
    OnModal([text](QWidget* modal) {
        // Another kind of modal yields a text that matches no expected message, so the caller's
        // comparison fails instead of the test hanging on an open window.
        auto* box = qobject_cast<QMessageBox*>(modal);
        *text = box ? box->text() : QStringLiteral("(not a message box)");
        modal->close();
    });
    return text;
}

// Searches the whole tree below the page by object name. A missing child is reported but does not
// stop the test, and the caller then gets null.
template <typename T = QWidget>
T* Child(QWidget& page, const char* name) {
    T* child = page.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

// QPushButton::click does nothing on a disabled button, so the enabled check turns a silent no-op
// into a failure. The ASSERT leaves only this helper; the test itself goes on.
void Click(QWidget& page, const char* name) {
    QPushButton* button = Child<QPushButton>(page, name);
    ASSERT_TRUE(button->isEnabled()) << name;
    button->click();
}

// A base class rather than members of the fixture: bases are built in order, so the sound player
// exists before CoreRig is built and is destroyed after it.
struct Lists : WidgetFonts {
    FakeSound sound;
};

class SetupPagesTest : public ::testing::Test, protected Lists, protected CoreRig {
  protected:
    SetupPagesTest() : CoreRig({.programFolder = "/seltra"}) {
        PrepareWindows(*this);
        settings.UserInfo.RealName = "Taro";
        settings.UserInfo.LoginName = "taro";
        // The lists are members, so they already exist in the constructor's body. They are handed
        // over before StartDesktop, and the pages later reach them through the core that it
        // starts.
        servers = &serverList;
        channelStore = &keptChannels;
        ClientPlatform platform{&files, [](const std::string&) {}};
        platform.sound = &sound;
        platform.sendCodes = &codes;
        // The desktop needs a core to be built on, hence a factory instead of a finished object.
        // It goes away with the core, so only a plain pointer is kept here.
        desktop = &StartDesktop(
            [this](ClientCore& core) {
                return std::make_unique<QtDesktop>(core, &fonts, &profile);
            },
            platform);
    }
    ~SetupPagesTest() override {
        // The sheet works on the core and must go first. The core then goes before the lists and
        // codes it uses, since members are destroyed only after this body. A test that drops the
        // core itself and starts no other must set desktop to null, or this line would follow a
        // dangling pointer.
        if (desktop && desktop->setupSheet()) delete desktop->setupSheet();
        core.reset();
    }

    // Each page is given what the sheet gives it: the core's settings and
    // store, its one service and the core's effects.
    using Maker = std::function<std::unique_ptr<SetupPage>(SetupContext, SetupEffects&)>;
    // Builds one page without the sheet around it. The maker runs at the time of the call and asks
    // the core for its services then, so a test that has restarted the core gets a page over the
    // new one.
    std::unique_ptr<SetupPage> Show(const Maker& make) {
        // One set of effects per page, over the core in use when it was made.
        effects.push_back(std::make_unique<CoreSetupEffects>(core->frames(), core->session(),
                                                             core->sock(), core->sessionHost()));
        // The page receives a reference to the newest effects. They are held by unique_ptr, so
        // their address stays the same when the vector grows, and the fixture keeps them longer
        // than a page that is local to a test.
        std::unique_ptr<SetupPage> page = make({core->settings(), core->store()}, *effects.back());
        // The page has to be really shown: isVisible on a child is false while its parent is
        // hidden, and the certificate checks depend on it.
        page->show();
        page->MarkShown();
        return page;
    }
    std::unique_ptr<SetupPage> ShowServerPage() {
        return Show([this](SetupContext context, SetupEffects& effects) {
            return MakeServerPage(context, core->servers(), core->sendCodes(), effects);
        });
    }
    std::unique_ptr<SetupPage> ShowUserPage() {
        return Show([](SetupContext context, SetupEffects& effects) {
            return MakeUserPage(context, effects);
        });
    }
    std::unique_ptr<SetupPage> ShowChannelsPage() {
        return Show([this](SetupContext context, SetupEffects&) {
            return MakeChannelsPage(context, core->channels(), core->sendCodes());
        });
    }
    std::unique_ptr<SetupPage> ShowFontsPage() {
        return Show([this](SetupContext context, SetupEffects& effects) {
            return MakeFontsPage(context, desktop->fonts(), desktop->profile(), effects);
        });
    }
    std::unique_ptr<SetupPage> ShowBeepPage() {
        return Show([this](SetupContext context, SetupEffects&) {
            return MakeBeepPage(context, core->sound());
        });
    }
    std::unique_ptr<SetupPage> ShowKeywordPage() {
        return Show([this](SetupContext context, SetupEffects&) {
            return MakeKeywordPage(context, core->keywords());
        });
    }
    std::unique_ptr<SetupPage> ShowPluginPage() {
        return Show([this](SetupContext context, SetupEffects&) {
            return MakePluginPage(context, core->plugins());
        });
    }

    // Built on files and profile from the base classes, which are complete before the members are.
    // The log callbacks do nothing, and the paths lie in the program folder passed to CoreRig.
    ServerList serverList{files, "/seltra/servers.txt", [](const std::string&) {}, nullptr, "key"};
    ChannelStore keptChannels{files, "/seltra/channels.txt", [](const std::string&) {}};
    SendCodes codes{profile, [](const std::string&) {}};
    QtDesktop* desktop = nullptr;
    std::vector<std::unique_ptr<CoreSetupEffects>> effects;
};

// Gives the texts from top to bottom, so a comparison checks order and count as well as content.
std::vector<QString> Lines(QListWidget* list) {
    std::vector<QString> lines;
    for (int i = 0; i < list->count(); ++i) lines.push_back(list->item(i)->text());
    return lines;
}

TEST_F(SetupPagesTest, ServerListIsEditedAndTheChosenLineBecomesTheServerWithItsPasswordHidden) {
    serverList.RebuildServerList({{"irc.a", 6667, ""}, {"irc.b", 6668, ""}});
    // Host and port match the second line, which is why row 1 is selected when the page opens. As
    // that is also the last line, Down is disabled and Up is not.
    settings.CurrentServer = {"irc.b", 6668, "", 0, ""};
    auto page = ShowServerPage();
    auto* list = Child<QListWidget>(*page, "servers");
    auto* host = Child<QLineEdit>(*page, "host");
    auto* port = Child<QLineEdit>(*page, "port");
    auto* password = Child<QLineEdit>(*page, "password");
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    EXPECT_EQ(list->currentRow(), 1);  // the current server's line
    EXPECT_FALSE(Child<QPushButton>(*page, "down")->isEnabled());
    EXPECT_TRUE(Child<QPushButton>(*page, "up")->isEnabled());

    // A new entry goes on top; the same one again only selects it.
    host->setText("irc.new");
    port->setText("6669");
    password->setText("s3cret");
    Click(*page, "append");
    EXPECT_EQ(Lines(list), (std::vector<QString>{"irc.new 6669 ?", "irc.a 6667", "irc.b 6668"}));
    // Selecting a line copies it into the fields, and irc.b has no password, so the password field
    // is emptied. All three fields must be typed again to repeat the entry at row 0.
    list->setCurrentRow(2);
    EXPECT_EQ(host->text(), "irc.b");
    EXPECT_EQ(password->text(), "");
    host->setText("irc.new");
    port->setText("6669");
    password->setText("s3cret");
    Click(*page, "append");
    EXPECT_EQ(list->count(), 3);
    EXPECT_EQ(list->currentRow(), 0);

    // Out of range, then without a host.
    port->setText("70000");
    auto message = CaptureMessage();
    Click(*page, "append");
    EXPECT_EQ(*message, "Please enter an integer between 1 and 65535.");
    EXPECT_EQ(list->count(), 3);
    port->setText("6669");
    host->clear();
    message = CaptureMessage();
    EXPECT_FALSE(page->Leave());
    EXPECT_EQ(*message, "Please enter hostname.");

    // Moves: Bottom leaves the selection where the line was.
    list->setCurrentRow(0);
    Click(*page, "bottom");
    EXPECT_EQ(Lines(list), (std::vector<QString>{"irc.a 6667", "irc.b 6668", "irc.new 6669 ?"}));
    EXPECT_EQ(list->currentRow(), 0);
    Click(*page, "down");
    EXPECT_EQ(list->currentRow(), 1);
    list->setCurrentRow(2);
    Click(*page, "top");
    EXPECT_EQ(Lines(list), (std::vector<QString>{"irc.new 6669 ?", "irc.b 6668", "irc.a 6667"}));
    EXPECT_EQ(list->currentRow(), 0);
    list->setCurrentRow(2);
    Click(*page, "delete");
    EXPECT_EQ(list->count(), 2);
    EXPECT_EQ(list->currentRow(), 1);  // the new last line
    // The selected line is what Apply makes the current server, so irc.new is chosen before
    // leaving.
    list->setCurrentRow(0);

    ASSERT_TRUE(page->Leave());
    page->Apply();
    EXPECT_EQ(settings.CurrentServer.Hostname, "irc.new");
    EXPECT_EQ(settings.CurrentServer.Port, 6669);
    EXPECT_EQ(settings.CurrentServer.Password, "s3cret");
    ASSERT_EQ(serverList.Entries().size(), 2u);
    EXPECT_EQ(serverList.Entries()[0], (ServerEntry{"irc.new", 6669, "s3cret", {}}));

    // Neither the list file nor the profile holds the password readable.
    ASSERT_TRUE(serverList.SaveServerList());
    const std::string& file = files.files.at("/seltra/servers.txt");
    EXPECT_NE(file.find("irc.new 6669"), std::string::npos) << file;
    EXPECT_EQ(file.find("s3cret"), std::string::npos) << file;
    ASSERT_TRUE(store.SaveServerEntry(settings));
    // Goes through every stored value, not just a password key, so the plain text would be found
    // under whatever key it was written.
    for (const auto& [key, value] : profile.values)
        EXPECT_EQ(value.find("s3cret"), std::string::npos) << key.first << "\\" << key.second;
}

TEST_F(SetupPagesTest, TypingAServerWithoutAppendLeavesTheCurrentServer) {
    settings.CurrentServer = {"irc.a", 6667, "", 0, ""};
    auto page = ShowServerPage();
    // The list is empty here, so the typed host exists only in the field. Apply must neither take
    // it as the server nor mark the list as changed.
    Child<QLineEdit>(*page, "host")->setText("irc.typed");
    ASSERT_TRUE(page->Leave());
    page->Apply();
    EXPECT_EQ(settings.CurrentServer.Hostname, "irc.a");
    EXPECT_FALSE(serverList.Changed());
}

TEST_F(SetupPagesTest, TlsIsMarkedPerServerLineKeptOutOfTheListFileAndShowsItsCertificate) {
    serverList.RebuildServerList({{"irc.a", 6667, ""}});
    // An accepted certificate is kept by host and port. It is stored for 6697, so the label can
    // find it only once the page has both irc.tls and that port.
    store.SaveAcceptedCertificate("irc.tls", 6697, "ab:cd");
    settings.CurrentServer.Hostname = "irc.a";
    settings.CurrentServer.Port = 6667;
    auto page = ShowServerPage();
    auto* list = Child<QListWidget>(*page, "servers");
    auto* host = Child<QLineEdit>(*page, "host");
    auto* port = Child<QLineEdit>(*page, "port");
    auto* tls = Child<QCheckBox>(*page, "tls");
    auto* certificate = Child<QLabel>(*page, "certificate");
    EXPECT_FALSE(tls->isChecked());
    EXPECT_FALSE(certificate->isVisible());

    // The usual port follows the box.
    host->setText("irc.tls");
    // Ticking the box changes the usual plain port 6667 to 6697. That completes the pair the
    // certificate was saved under, and the label appears without the port being typed.
    tls->setChecked(true);
    EXPECT_EQ(port->text(), "6697");
    EXPECT_TRUE(certificate->isVisible());
    EXPECT_TRUE(certificate->text().contains("ab:cd")) << certificate->text().toStdString();
    Click(*page, "append");
    EXPECT_EQ(Lines(list), (std::vector<QString>{"irc.tls 6697 TLS", "irc.a 6667"}));
    // Going to irc.a and back shows that the mark belongs to the line: box, port and certificate
    // label all follow the selection and do not keep the last state.
    list->setCurrentRow(1);
    EXPECT_FALSE(tls->isChecked());
    EXPECT_EQ(port->text(), "6667");
    EXPECT_FALSE(certificate->isVisible());
    list->setCurrentRow(0);
    EXPECT_TRUE(tls->isChecked());

    ASSERT_TRUE(page->Leave());
    page->Apply();
    EXPECT_EQ(settings.CurrentServer.Hostname, "irc.tls");
    EXPECT_EQ(settings.CurrentServer.Tls, 1);
    // The mark is written to the settings store under host and port, so irc.a on 6667 stays
    // without one and the list file needs no extra field.
    EXPECT_TRUE(store.LoadServerTls("irc.tls", 6697));
    EXPECT_FALSE(store.LoadServerTls("irc.a", 6667));
    // servers.txt keeps its format: host and port, no mark.
    ASSERT_TRUE(serverList.SaveServerList());
    const std::string& file = files.files.at("/seltra/servers.txt");
    EXPECT_NE(file.find("irc.tls 6697"), std::string::npos) << file;
    EXPECT_EQ(file.find("TLS"), std::string::npos) << file;

    // The trust file is a setting of its own; empty is the system's store.
    EXPECT_EQ(settings.CurrentServer.TrustFile, "");

    // Deleting the line forgets its mark.
    auto again = ShowServerPage();
    auto* list2 = Child<QListWidget>(*again, "servers");
    EXPECT_EQ(Lines(list2), (std::vector<QString>{"irc.tls 6697 TLS", "irc.a 6667"}));
    list2->setCurrentRow(0);
    // Deletes the marked line, leaving irc.a. The stored mark is removed by Apply as well,
    // otherwise a later entry with the same host and port would come up as TLS.
    Click(*again, "delete");
    Child<QLineEdit>(*again, "trustFile")->setText("/etc/irc-ca.pem");
    ASSERT_TRUE(again->Leave());
    again->Apply();
    EXPECT_FALSE(store.LoadServerTls("irc.tls", 6697));
    EXPECT_EQ(settings.CurrentServer.TrustFile, "/etc/irc-ca.pem");
}

// The combo's items: Default, JIS, UTF-8, Automatic.
constexpr int kDefault = 0, kJis = 1, kUtf8 = 2, kAuto = 3;

TEST_F(SetupPagesTest, ServerSendingCodeFollowsTheEntryAndIsStoredByHostAtOk) {
    // irc.a and IRC.A differ in case and port but are one host for the sending code, so a choice
    // made on the first line must show on the third.
    serverList.RebuildServerList({{"irc.a", 6667, ""}, {"irc.b", 6668, ""}, {"IRC.A", 6697, ""}});
    ASSERT_TRUE(serverList.SaveServerList());
    // A copy, not a reference: the file is saved again further down, and a reference would then
    // compare the new text with itself.
    const std::string listFile = files.files.at("/seltra/servers.txt");
    settings.CurrentServer = {"irc.a", 6667, "", 0, ""};
    // An empty channel name addresses the server's own code. The second entry belongs to one
    // channel of the same server and must survive when the server's code is cleared.
    ASSERT_TRUE(codes.Set("irc.b", {}, SendCode::kUtf8));
    ASSERT_TRUE(codes.Set("irc.b", "#kept", SendCode::kJis));
    auto page = ShowServerPage();
    auto* list = Child<QListWidget>(*page, "servers");
    auto* code = Child<QComboBox>(*page, "sendCode");
    EXPECT_EQ(code->currentIndex(), kDefault);
    list->setCurrentRow(1);
    EXPECT_EQ(code->currentIndex(), kUtf8);
    // The page holds pending choices by host. irc.b is set to Default, irc.a to Automatic, and
    // coming back to irc.b must show Default although the store still says UTF-8.
    code->setCurrentIndex(kDefault);
    list->setCurrentRow(0);
    code->setCurrentIndex(kAuto);
    list->setCurrentRow(1);
    EXPECT_EQ(code->currentIndex(), kDefault);  // the choice is kept while the page is open
    // One host in another case, on another port.
    list->setCurrentRow(2);
    EXPECT_EQ(code->currentIndex(), kAuto);
    EXPECT_EQ(codes.Own("irc.a", {}), std::nullopt);  // nothing before OK
    // A host typed but never appended keeps nothing.
    Child<QLineEdit>(*page, "host")->setText("irc.typed");
    EXPECT_EQ(code->currentIndex(), kDefault);
    code->setCurrentIndex(kJis);
    // Returns to a listed server before leaving. The JIS chosen for irc.typed is dropped because
    // no line has that host.
    list->setCurrentRow(0);
    EXPECT_TRUE(MnemonicClashes(page.get()).empty());

    ASSERT_TRUE(page->Leave());
    page->Apply();
    EXPECT_EQ(codes.Own("irc.a", {}), SendCode::kAuto);
    // Default is stored as the absence of a code, not as a value. With none left for irc.b or for
    // #other, Get answers with the fallback it is given.
    EXPECT_EQ(codes.Own("irc.b", {}), std::nullopt);
    EXPECT_EQ(codes.Own("irc.b", "#kept"), SendCode::kJis);  // a channel's own stays
    EXPECT_EQ(codes.Get("irc.b", "#other", SendCode::kJis), SendCode::kJis);
    EXPECT_EQ(codes.Own("irc.typed", {}), std::nullopt);
    // The list file is the same, byte for byte.
    ASSERT_TRUE(serverList.SaveServerList());
    EXPECT_EQ(files.files.at("/seltra/servers.txt"), listFile);

    // A new entry takes the code chosen with it.
    auto again = ShowServerPage();
    auto* code2 = Child<QComboBox>(*again, "sendCode");
    // The new page starts on the current server irc.a, whose stored code is Automatic. Typing an
    // unknown host must drop back to Default instead of carrying that choice along.
    EXPECT_EQ(code2->currentIndex(), kAuto);
    Child<QLineEdit>(*again, "host")->setText("irc.new");
    EXPECT_EQ(code2->currentIndex(), kDefault);
    code2->setCurrentIndex(kUtf8);
    Click(*again, "append");
    ASSERT_TRUE(again->Leave());
    again->Apply();
    EXPECT_EQ(codes.Own("irc.new", {}), SendCode::kUtf8);
    EXPECT_EQ(codes.Own("irc.a", {}), SendCode::kAuto);
}

TEST_F(SetupPagesTest, ChannelSendingCodeReachesTheOpenWindowAtOkAndDefaultClearsIt) {
    // The rig's server is 127.0.0.1; the server's own code holds for its
    // channels without one.
    ASSERT_TRUE(codes.Set("127.0.0.1", {}, SendCode::kUtf8));
    keptChannels.GetOrCreateChannel("#a");
    keptChannels.GetOrCreateChannel("#b");
    // Opened before the sheet, so the window has already taken the server's UTF-8 and the later
    // change has to reach it from outside. The store lists both channels but only #a has a window.
    CFrame* chan = core->frames().OpenChannel("#a");
    ASSERT_NE(chan, nullptr);
    EXPECT_EQ(chan->sendCode(), SendCode::kUtf8);
    // The page's index in the sheet. The title check below catches a change in the page order.
    constexpr int kChannels = 6;

    SetupSheet* sheet = desktop->OpenSetup(kChannels);
    ASSERT_NE(sheet, nullptr);
    SetupPage& page = *sheet->page(kChannels);
    ASSERT_EQ(page.title(), "Channels");
    auto* list = Child<QListWidget>(page, "channels");
    auto* code = Child<QComboBox>(page, "sendCode");
    EXPECT_FALSE(code->isEnabled());  // no channel selected
    list->setCurrentRow(0);
    ASSERT_EQ(list->currentItem()->text(), "#a");
    EXPECT_TRUE(code->isEnabled());
    EXPECT_EQ(code->currentIndex(), kDefault);
    code->setCurrentIndex(kAuto);
    list->setCurrentRow(1);
    EXPECT_EQ(code->currentIndex(), kDefault);
    EXPECT_EQ(chan->sendCode(), SendCode::kUtf8);  // nothing before OK
    EXPECT_TRUE(MnemonicClashes(&page).empty());
    sheet->accept();
    EXPECT_EQ(codes.Own("127.0.0.1", "#a"), SendCode::kAuto);
    // #b was only looked at. Viewing a channel must not write a code for it, or it would stop
    // following the server's.
    EXPECT_EQ(codes.Own("127.0.0.1", "#b"), std::nullopt);
    EXPECT_EQ(chan->sendCode(), SendCode::kAuto);
    EXPECT_EQ(chan->OutgoingCode(), WireCode::kJis);  // nobody spoke there yet
    // Removes the accepted sheet, so that the next OpenSetup begins without it and its page has to
    // show the code that was stored.
    delete desktop->setupSheet();

    // Default: the server's code again, in the open window too.
    sheet = desktop->OpenSetup(kChannels);
    ASSERT_NE(sheet, nullptr);
    auto* list2 = Child<QListWidget>(*sheet->page(kChannels), "channels");
    auto* code2 = Child<QComboBox>(*sheet->page(kChannels), "sendCode");
    list2->setCurrentRow(0);
    EXPECT_EQ(code2->currentIndex(), kAuto);
    code2->setCurrentIndex(kDefault);
    sheet->accept();
    // Choosing Default deletes the key itself. The channel then has no code of its own, and the
    // open window falls back to the UTF-8 set for the server at the start.
    EXPECT_FALSE(profile.Has("Codes\\127.0.0.1\\#a", "SendCode"));
    EXPECT_EQ(chan->sendCode(), SendCode::kUtf8);
    EXPECT_EQ(chan->OutgoingCode(), WireCode::kUtf8);
}

TEST_F(SetupPagesTest, LoggingTurnedOnStartsTheLogsOfTheWindowsAlreadyOpen) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The logs are real files on disk, so the folder is a temporary one. It is set before the
    // window opens, whose log object exists at that point but is still closed.
    settings.Log.DirChan = folder.path().toStdString();
    CFrame* chan = core->frames().OpenChannel("#a");
    ASSERT_NE(chan, nullptr);
    ASSERT_NE(chan->log(), nullptr);
    EXPECT_FALSE(chan->log()->IsOpen());
    constexpr int kLogging = 2;

    SetupSheet* sheet = desktop->OpenSetup(kLogging);
    ASSERT_NE(sheet, nullptr);
    SetupPage& page = *sheet->page(kLogging);
    ASSERT_EQ(page.title(), "Logging");
    // The box is found by its label, where the ampersand marks the mnemonic and is part of the
    // text.
    QCheckBox* channel = nullptr;
    for (QCheckBox* box : page.findChildren<QCheckBox*>())
        if (box->text() == "&Channel") channel = box;
    ASSERT_NE(channel, nullptr);
    channel->setChecked(true);
    EXPECT_FALSE(chan->log()->IsOpen());  // nothing before OK
    sheet->accept();
    EXPECT_TRUE(chan->log()->IsOpen());
    CFrame* main = core->frames().mainFrame();
    // Only the channel box was ticked, so the main window's log stays closed. The chain also
    // accepts a missing main window or one without a log.
    EXPECT_FALSE(main && main->log() && main->log()->IsOpen());
}

TEST_F(SetupPagesTest, UserPageRefusesBadFieldsInOrder) {
    struct Case {
        QString nick, realName, login, message;
    };
    // Each row spoils one field and leaves the other two good, so the message can only come from
    // that field. The digit row shows that taro becomes illegal as a nickname with a 1 in front.
    const Case cases[] = {
        {"", "Taro", "taro", "Cannot omit this entry"},
        {"ta ro", "Taro", "taro", "Cannot include spaces to this entry"},
        {QString::fromUtf8("たろ"), "Taro", "taro", "Can not use 8bit character on this field"},
        {"1taro", "Taro", "taro", "Specified nickname contains illegal letter."},
        {"taro", "", "taro", "Cannot omit this entry"},
        {"taro", "Taro", "", "Cannot omit this entry"},
        {"taro", "Taro", "ta ro", "Cannot include spaces to this entry"},
    };
    for (const Case& c : cases) {
        // A new page for each row, so that text refused in one case cannot affect the next.
        auto page = ShowUserPage();
        Child<QLineEdit>(*page, "nick")->setText(c.nick);
        Child<QLineEdit>(*page, "realName")->setText(c.realName);
        Child<QLineEdit>(*page, "loginName")->setText(c.login);
        auto message = CaptureMessage();
        EXPECT_FALSE(page->Leave()) << c.nick.toStdString();
        EXPECT_EQ(*message, c.message) << c.nick.toStdString() << "/" << c.login.toStdString();
    }
}

TEST_F(SetupPagesTest, UserPageFillsTheCompanionsAndAsksForTheNewNick) {
    settings.UserInfo.Hostname = "kept.host";
    struct Case {
        QString nick, nick2, away;
    };
    // The second nick is the whole nick plus %d, left for a number. The away nick keeps at most
    // five characters before Away, nine in all: abcdefghi gives abcde and then abcdeAway, while
    // abcd is short enough to stay whole.
    const Case cases[] = {
        {"abcd", "abcd%d", "abcdAway"},
        {"abcdefghi", "abcdefghi%d", "abcdeAway"},
        {"[ab]", "[ab]%d", "[ab]Away"},
    };
    for (const Case& c : cases) {
        auto page = ShowUserPage();
        Child<QLineEdit>(*page, "nick")->setText(c.nick);
        // The companions are derived only for fields left empty, so both are cleared in each
        // round; otherwise the names made for the previous nick could remain.
        Child<QLineEdit>(*page, "nick2")->clear();
        Child<QLineEdit>(*page, "nickAway")->clear();
        Child<QLineEdit>(*page, "hostname")->clear();
        Child<QLineEdit>(*page, "realName")->setText("Real");
        ASSERT_TRUE(page->Leave()) << c.nick.toStdString();
        page->Apply();
        // The edits hold Unicode and the settings hold Shift_JIS bytes, so the expected text is
        // converted before it is compared.
        EXPECT_EQ(settings.UserInfo.Nick, UnicodeToSjis(c.nick));
        EXPECT_EQ(settings.UserInfo.Nick2, UnicodeToSjis(c.nick2));
        EXPECT_EQ(settings.UserInfo.NickAway, UnicodeToSjis(c.away));
        EXPECT_EQ(settings.UserInfo.RealName, "Real");
        EXPECT_EQ(settings.UserInfo.Hostname, "kept.host");  // an empty edit keeps it
        // Not registered: the new nick is the one in use at once.
        EXPECT_EQ(settings.currentNick, UnicodeToSjis(c.nick));
        EXPECT_EQ(profile.Raw("UserInfo", "Nick"), UnicodeToSjis(c.nick));
    }
}

TEST_F(SetupPagesTest, UserModeDialogSendsTheModesWhileConnectedAndTheNickChange) {
    ConnectAndRegister();
    // Starts with no mode set, so that the invisible flag can only come from the dialog.
    settings.UserInfo.UserMode = {};
    auto page = ShowUserPage();
    OnModal([](QWidget* modal) {
        ASSERT_EQ(modal->objectName(), "userModeDialog");
        modal->findChild<QCheckBox*>("invisible")->setChecked(true);
        static_cast<QDialog*>(modal)->accept();
    });
    Click(*page, "userMode");
    EXPECT_TRUE(settings.UserInfo.UserMode.invisible);
    EXPECT_FALSE(settings.UserInfo.UserMode.wallops);
    std::vector<std::string> sent = Sent();
    ASSERT_FALSE(sent.empty());
    // The command states both modes, the unset one with a minus, so the server ends up with
    // exactly what the dialog showed. The profile, checked at the end, lists only the set ones:
    // +i.
    EXPECT_EQ(sent.back(), "Mode taro +i-w");

    // Cancel changes nothing and sends nothing.
    const size_t count = sent.size();
    OnModal([](QWidget* modal) {
        modal->findChild<QCheckBox*>("wallops")->setChecked(true);
        static_cast<QDialog*>(modal)->reject();
    });
    Click(*page, "userMode");
    EXPECT_FALSE(settings.UserInfo.UserMode.wallops);
    EXPECT_EQ(Sent().size(), count);

    // While registered, a new nick has to be requested from the server, so Apply sends NICK.
    // Without a connection it simply becomes the current one.
    Child<QLineEdit>(*page, "nick")->setText("jiro");
    Child<QLineEdit>(*page, "realName")->setText("Jiro");
    ASSERT_TRUE(page->Leave());
    page->Apply();
    sent = Sent();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), "NICK jiro");
    EXPECT_EQ(profile.Raw("UserInfo", "UserMode"), "+i");
}

TEST_F(SetupPagesTest, ChannelsAreAddedAndRemovedAtOnceAndAutoJoinAtOk) {
    // Added in reverse order to show that the page sorts: #a comes first although #b was there
    // before it.
    keptChannels.GetOrCreateChannel("#b");
    keptChannels.SetAutoJoin("#b", true);
    keptChannels.GetOrCreateChannel("#a");
    auto page = ShowChannelsPage();
    auto* list = Child<QListWidget>(*page, "channels");
    auto* edit = Child<QLineEdit>(*page, "channel");
    EXPECT_EQ(Lines(list), (std::vector<QString>{"#a", "#b"}));
    EXPECT_EQ(list->item(1)->checkState(), Qt::Checked);
    // Append needs text in the field and Delete needs a selected line; at the start there is
    // neither.
    EXPECT_FALSE(Child<QPushButton>(*page, "append")->isEnabled());
    EXPECT_FALSE(Child<QPushButton>(*page, "delete")->isEnabled());

    edit->setText("#c");
    Click(*page, "append");
    EXPECT_NE(keptChannels.FindChannel("#c"), nullptr);  // before any OK
    EXPECT_EQ(list->currentItem()->text(), "#c");
    EXPECT_TRUE(edit->text().isEmpty());

    list->setCurrentRow(0);
    // The deleted name returns to the field, where one click on Append would restore it. The
    // selection moves to the line that took its place, #b.
    Click(*page, "delete");
    EXPECT_EQ(keptChannels.FindChannel("#a"), nullptr);
    EXPECT_EQ(edit->text(), "#a");
    EXPECT_EQ(list->currentItem()->text(), "#b");

    // The rows are now #b and #c, so the ticks are swapped against the stored state. They reach
    // the store only through Apply, unlike adding and deleting.
    list->item(1)->setCheckState(Qt::Checked);    // #c
    list->item(0)->setCheckState(Qt::Unchecked);  // #b
    page->Apply();
    EXPECT_TRUE(keptChannels.FindChannel("#c")->autoJoin);
    EXPECT_FALSE(keptChannels.FindChannel("#b")->autoJoin);
}

// Enter in a field that adds to a list adds, and leaves the sheet open: it
// is not the sheet's OK.
TEST_F(SetupPagesTest, EnterInAnAddingFieldAddsAndKeepsTheSheetOpen) {
    const struct {
        int page;
        const char* edit;
        const char* list;
    } cases[] = {{6, "channel", "channels"}, {11, "keyword", "keywords"}};
    for (const auto& c : cases) {
        SetupSheet* sheet = desktop->OpenSetup(c.page);
        ASSERT_NE(sheet, nullptr);
        SetupPage& page = *sheet->page(c.page);
        SCOPED_TRACE(page.title().toStdString());
        auto* edit = Child<QLineEdit>(page, c.edit);
        edit->setFocus();
        edit->setText("#enter");
        // In a dialog, an unhandled Return presses the default button. The field has to consume
        // the key, or the sheet would be accepted and closed.
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_TRUE(sheet->isVisible());
        // QDialog::Accepted is 1, so 0 shows that the sheet was not confirmed. The exact match
        // below, found once, shows that the key added the entry a single time.
        EXPECT_EQ(sheet->result(), 0);
        EXPECT_EQ(Child<QListWidget>(page, c.list)->findItems("#enter", Qt::MatchExactly).size(),
                  1);
        delete desktop->setupSheet();
    }
}

TEST_F(SetupPagesTest, FontChosenOnThePageReachesTheOpenWindowsAndTheProfile) {
    auto& main = static_cast<FrameWidget&>(core->mainFrame().window());
    const int before = main.input()->font().pixelSize();
    auto page = ShowFontsPage();
    OnModal([before](QWidget* modal) {
        ASSERT_EQ(modal->objectName(), "fontChooser");
        QFont bigger = modal->findChild<QFontDialog*>()->currentFont();
        // Twice the size plus four points is well above the old size, so the comparison with the
        // earlier pixel size cannot pass on rounding alone.
        bigger.setPointSizeF(bigger.pointSizeF() * 2 + 4);
        modal->findChild<QFontDialog*>()->setCurrentFont(bigger);
        static_cast<QDialog*>(modal)->accept();
    });
    Click(*page, "Message");
    // Nothing changes before OK.
    EXPECT_EQ(main.input()->font().pixelSize(), before);
    page->Apply();
    // The height is kept as a negative number of pixels, so -20 means a font 20 pixels high. That
    // is why its sign is turned before it is compared with pixelSize.
    const FontAttributes& chosen = *fonts[FontKind::kMessage].font;
    EXPECT_EQ(fonts.normal.height, chosen.height);
    EXPECT_GT(-chosen.height, before);
    EXPECT_EQ(main.input()->font().pixelSize(), -chosen.height);
    EXPECT_EQ(profile.Raw("Font", "Message"),
              FontValueText(chosen, fonts[FontKind::kMessage].colour));
}

TEST_F(SetupPagesTest, BackgroundEqualToAKindsColourTurnsThatColourInverse) {
    // Copied before the page is used, because Apply replaces this very colour. The expected values
    // are worked out from the old one.
    const Colour red = fonts[FontKind::kError].colour;
    auto page = ShowFontsPage();
    OnModal([red](QWidget* modal) {
        auto* chooser = qobject_cast<QColorDialog*>(modal);
        ASSERT_NE(chooser, nullptr);
        chooser->setCurrentColor(ToQColor(red));
        chooser->accept();
    });
    Click(*page, "background");
    page->Apply();
    EXPECT_EQ(fonts.back, red);
    // Text in the background's own colour would be invisible, so it is inverted. The mask keeps
    // the 24 colour bits and drops the byte that ~ sets above them: 0x0000FF would become
    // 0xFFFF00.
    EXPECT_EQ(fonts[FontKind::kError].colour, ~red & 0xFFFFFF);
    EXPECT_EQ(profile.Raw("Font", "Back"), ColourText(red));
}

TEST_F(SetupPagesTest, BeepPageChoosesAWaveFileAndTestPlaysIt) {
    QTemporaryDir dir;
    const QString wave = dir.filePath("ding.wav");
    {
        // Four bytes are enough, since the fake player only records what it is asked to play. The
        // inner block closes the file before the chooser looks at it.
        QFile f(wave);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("RIFF");
    }
    auto page = ShowBeepPage();
    auto* tree = Child<QTreeWidget>(*page, "events");
    // One row per event, and the row number is the index in settings.Beep.events: row 11 is
    // checked as events[11] after Apply. Column 0 switches the event, column 1 its file.
    ASSERT_EQ(tree->topLevelItemCount(), 16);
    EXPECT_EQ(tree->topLevelItem(10)->text(0), "Found Nick");

    // Ticking the file box of a row without a file asks for one; cancelled,
    // the event stays on with the beep.
    QTreeWidgetItem* join = tree->topLevelItem(11);
    // Armed first, because setting the check state opens the chooser at once and returns only when
    // it is closed.
    OnModal([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
    join->setCheckState(1, Qt::Checked);
    EXPECT_EQ(join->checkState(0), Qt::Checked);
    EXPECT_EQ(join->checkState(1), Qt::Unchecked);

    tree->setCurrentItem(join);
    OnModal([wave](QWidget* modal) {
        auto* chooser = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(chooser, nullptr);
        EXPECT_EQ(chooser->windowTitle(), "Select Wave File");
        chooser->selectFile(wave);
        // QFileDialog::accept is protected, so it is called by name through the meta-object
        // system, where it is a slot.
        QMetaObject::invokeMethod(chooser, "accept");
    });
    Click(*page, "chooseFile");
    EXPECT_EQ(join->checkState(1), Qt::Checked);
    EXPECT_EQ(join->text(1), wave);

    Click(*page, "test");
    ASSERT_EQ(sound.played.size(), 1u);
    EXPECT_EQ(sound.played[0], (std::pair<int, std::string>{11, UnicodeToSjis(wave)}));
    // Row 10 has no file, so Test uses the system beep here, whereas row 11 passed its event
    // number and path to the player.
    tree->setCurrentItem(tree->topLevelItem(10));
    Click(*page, "test");
    EXPECT_EQ(sound.beeps, std::vector<SystemBeep>{SystemBeep::kAsterisk});

    // Switching the event off switches its file off; the path stays.
    tree->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    page->Apply();
    EXPECT_EQ(settings.Beep.events[11].enabled, 1);
    EXPECT_TRUE(settings.Beep.events[11].useFile);
    EXPECT_EQ(settings.Beep.events[11].file, UnicodeToSjis(wave));
    EXPECT_EQ(settings.Beep.events[0].enabled, 0);
    EXPECT_EQ(profile.Raw("Options\\Beep", "JoinFile"), UnicodeToSjis(wave));
}

TEST_F(SetupPagesTest, BeepTestWithoutAnAudioDeviceReturnsSilently) {
    // The program's own player, which needs a device this machine may lack.
    QtSound real;
    // The first core was started with the fake player, and the player is part of the platform
    // given at the start. A second core is therefore needed to use the real one.
    core.reset();
    ClientPlatform platform{&files, [](const std::string&) {}};
    platform.sound = &real;
    desktop = &StartDesktop(
        [this](ClientCore& core) { return std::make_unique<QtDesktop>(core, &fonts); }, platform);
    QTemporaryDir dir;
    const QString wave = dir.filePath("short.wav");
    {
        QFile f(wave);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("RIFF\x24\x00\x00\x00WAVEfmt ");  // cut off inside its headers
    }
    // Set before the page is made, so that its first row already has the event on with a file to
    // play.
    settings.Beep.events[0] = {1, UnicodeToSjis(wave), true};
    auto page = ShowBeepPage();
    Click(*page, "test");
    Click(*page, "test");
    // Runs the event loop for a while, so that errors the player reports later arrive while the
    // page is still there.
    QTest::qWait(50);
    EXPECT_TRUE(page->isVisible());
}

TEST_F(SetupPagesTest, KeywordPageKeepsTheSortedWordsAndTheFlags) {
    auto page = ShowKeywordPage();
    auto* edit = Child<QLineEdit>(*page, "keyword");
    auto* list = Child<QListWidget>(*page, "keywords");
    // Capitals sort before small letters, so Seltra precedes abc. An order that ignored case would
    // put it between abc and taro.
    for (const char* word : {"taro", "Seltra", "abc"}) {
        edit->setText(word);
        Click(*page, "append");
    }
    EXPECT_EQ(Lines(list), (std::vector<QString>{"Seltra", "abc", "taro"}));
    list->setCurrentRow(2);
    // Removes the last line: its word goes back into the field, and the selection falls to the new
    // last row, 1.
    Click(*page, "delete");
    EXPECT_EQ(edit->text(), "taro");
    EXPECT_EQ(list->currentRow(), 1);
    page->findChild<QCheckBox*>()->setChecked(true);  // Emphasize whole line
    page->Apply();
    EXPECT_EQ(core->keywords()->Keywords(), (std::vector<std::string>{"Seltra", "abc"}));
    // The file has one word per line in the sorted order, each ended by CR LF, including the last.
    EXPECT_EQ(files.files.at("/seltra/keyword.txt"), "Seltra\r\nabc\r\n");
    EXPECT_EQ(settings.Keyword.WholeLine, 1);
    EXPECT_EQ(profile.Raw("Options\\Keyword", "WholeLine"), "1");
}

TEST_F(SetupPagesTest, PluginPageCallsThePropertyOfATickedPlugin) {
    QTemporaryDir dir;
    // The loader is given the parent folder and finds the library in its plugins subfolder.
    ASSERT_TRUE(QDir(dir.path()).mkdir("plugins"));
    ASSERT_TRUE(QFile::copy(SELTR_SAMPLE_PLUGIN, dir.filePath("plugins/a.so")));
    const QString log = dir.filePath("plugin.log");
    // Set before the library is loaded, so that the plugin can see the path from its first call
    // on. The log is how the test learns what the plugin was asked to do.
    qputenv("SELTR_SAMPLE_PLUGIN_LOG", log.toLocal8Bit());
    PluginLoader loader({dir.path().toStdString(), "", ""}, MakePosixDynamicLibrary);
    loader.LoadPlugIns([](std::string_view) {});
    ASSERT_EQ(loader.size(), 1u);
    core.reset();
    ClientPlatform platform{&files, [](const std::string&) {}};
    platform.plugins = &loader;
    desktop = &StartDesktop(
        [this](ClientCore& core) { return std::make_unique<QtDesktop>(core, &fonts); }, platform);

    auto page = ShowPluginPage();
    auto* list = Child<QListWidget>(*page, "plugins");
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text().toStdString(), loader.name(0));
    EXPECT_EQ(list->currentRow(), 0);
    auto* property = Child<QPushButton>(*page, "property");
    EXPECT_FALSE(property->isEnabled());  // not ticked
    // Ticking the line is what enables the button, so the Click below would fail without it.
    list->item(0)->setCheckState(Qt::Checked);
    Click(*page, "property");
    // The order matters: the page and the core work with the loader, so they go before the library
    // is unmapped. The pointer is cleared because the fixture's destructor would otherwise ask a
    // desktop that no longer exists for its sheet.
    page.reset();
    core.reset();  // and the desktop with it
    desktop = nullptr;
    loader.UnloadPlugIns();
    qunsetenv("SELTR_SAMPLE_PLUGIN_LOG");
    QFile written(log);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll().contains("property"));
}

// The whole program: the server and the nick set on their pages, then a
// real connection registers that nick.
// A first start: the sheet opens by itself; the server and the nick typed
// on its pages and "Connect now" register on a real server.
TEST(SetupPagesProgram, ServerAndNickSetInTheSheetRegisterOnARealServer) {
    ProgramRig rig;
    ASSERT_TRUE(rig.server.running()) << rig.server.error();
    rig.Start(kTaroProfile, false);
    QtDesktop& desktop = rig.app->desktop();
    // The sheet opens from the event loop after the start, so the test has to wait for it.
    ASSERT_TRUE(WaitUntil([&] { return desktop.setupSheet() != nullptr; }, 5000));
    SetupSheet& sheet = *desktop.setupSheet();
    EXPECT_EQ(sheet.currentIndex(), 0);

    SetupPage& serverPage = *sheet.page(0);
    Child<QLineEdit>(serverPage, "host")->setText("127.0.0.1");
    Child<QLineEdit>(serverPage, "port")->setText(QString::number(rig.server.port()));
    Click(serverPage, "append");
    // Changing pages leaves the current one, which may refuse. The result is checked so that a bad
    // server entry shows up here and not as a connection that never comes.
    ASSERT_TRUE(sheet.SetCurrentPage(1));
    Child<QLineEdit>(*sheet.page(1), "nick")->setText("jiro");
    // Back to the first page, because the Connect button is on it. The nick typed on the other
    // page must still take effect.
    ASSERT_TRUE(sheet.SetCurrentPage(0));
    Click(serverPage, "connectNow");

    ASSERT_TRUE(rig.Registered());
    EXPECT_EQ(desktop.setupSheet(), nullptr);
    EXPECT_EQ(rig.app->settings().CurrentServer.Hostname, "127.0.0.1");
    // A second client asks the server itself, so the nick is confirmed from outside the program.
    // ISON answers with those of the named nicks that are online, and a reply starting with jiro
    // shows that the typed nick was registered.
    RawClient other(rig.server.port());
    ASSERT_TRUE(RegisterRaw(other, "hanako"));
    other.Send("ISON jiro taro");
    ASSERT_TRUE(WaitUntil([&] { return !other.Find(" 303 hanako :").empty(); }, 5000, {&other}));
    EXPECT_NE(other.Find(" 303 hanako :jiro"), "");
}

}  // namespace
