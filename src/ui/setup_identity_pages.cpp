// The Server, User and Channels pages: the server list with the server to
// connect to, the user's identity with the user modes, and the remembered
// channels with their automatic joins; the servers and channels each with
// their sending code.
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/text.h"
#include "platform/qt/sjis_codec.h"
#include "settings/channel_store.h"
#include "settings/send_codes.h"
#include "settings/server_list.h"
#include "ui/setup_effects.h"
#include "ui/setup_pages.h"

namespace {

// Builds three pages of the setup sheet and carries what the user edits back to the settings and
// stores; the factories at the end are the way in. Each page fills its fields in its constructor
// and writes them back in Commit. The server page works on a copy of the list until then, whereas
// the channels page adds and removes channels in its store at once. Both hold an OwnCodes, which
// reads a sending code when first needed and writes just the changed ones still in use. Fields
// hold Unicode, the settings Shift_JIS, so text is converted on every crossing.
QPushButton* Button(const QString& caption, const char* name, QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    // Qt makes push buttons in a dialog auto-default, so without this Enter pressed in a field
    // could set off a button such as Append or Delete.
    button->setAutoDefault(false);
    return button;
}

QLineEdit* Edit(const char* name, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    return edit;
}

// ---- sending codes ----------------------------------------------------------

// The choice of a server's or a channel's own code: Default (none of its
// own: the server's, else the Others page's, holds), then the three codes.
QComboBox* CodeCombo(QWidget* parent) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QStringLiteral("sendCode"));
    combo->addItems({QStringLiteral("Default"), QStringLiteral("JIS"), QStringLiteral("UTF-8"),
                     QStringLiteral("Automatic")});
    return combo;
}

// Item 0 is Default, so a code stands one place after its own number: no code gives 0, and the
// code numbered 1 gives item 2, UTF-8. The items in CodeCombo and the numbers of SendCode must
// keep the same order.
int CodeIndex(std::optional<SendCode> code) {
    return code ? int(*code) + 1 : 0;
}

// The way back from CodeIndex: item 3 asks for SendCodeOf(2). Item 0, and the -1 of a box with
// nothing chosen, mean no code of its own.
std::optional<SendCode> CodeAt(int index) {
    return index > 0 ? SendCodeOf(index - 1) : std::nullopt;
}

// The own codes as a page edits them: read from the store when first asked
// for, written at OK for those the user changed. Nothing is kept without a
// store (the codes then live only in the windows).
class OwnCodes {
  public:
    // The store is borrowed and may be null; it has to outlive the page that holds this object.
    explicit OwnCodes(SendCodes* store) : store_(store) {}
    // An empty target stands for the server's own code. Asking about a name leaves an entry
    // behind, but an unchanged one, which Write passes over; so asking at each letter typed into
    // the host field stores nothing.
    std::optional<SendCode> Of(const std::string& server, const std::string& target) {
        return Find(server, target).code;
    }
    // Records the choice here alone, so that leaving the sheet without OK leaves the store as it
    // was. Going through Find first keeps the names with the entry, which Write needs to address
    // the store.
    void Choose(const std::string& server, const std::string& target,
                std::optional<SendCode> code) {
        Code& entry = Find(server, target);
        entry.code = code;
        entry.changed = true;
    }
    // The changed codes whose section keep names; the others (an entry or
    // a channel gone, a host typed but not added) are dropped.
    void Write(const std::function<bool(const std::string& section)>& keep) {
        SendCodes* store = store_;
        if (!store) return;
        for (const auto& [section, entry] : codes_) {
            if (!entry.changed || !keep(section)) continue;
            // A code changed and then changed back equals what the store holds, so nothing is
            // written for it.
            if (store->Own(entry.server, entry.target) == entry.code) continue;
            // Default is kept as the absence of a code, so choosing it removes the stored one
            // instead of setting a value.
            if (entry.code)
                store->Set(entry.server, entry.target, *entry.code);
            else
                store->Clear(entry.server, entry.target);
        }
    }

  private:
    // The names are kept beside the code because the map's key is the combined section, while the
    // store is addressed by server and target. They stay in the spelling in which the section was
    // first asked for.
    struct Code {
        std::string server, target;
        std::optional<SendCode> code;
        bool changed = false;
    };
    // The store is read once for each section; after that the entry here answers, so a choice not
    // yet written survives moving to another line and back. The reference stays valid when more
    // entries are added, since a std::map does not move its elements.
    Code& Find(const std::string& server, const std::string& target) {
        const std::string section = CodesSectionOf(server, target);
        auto it = codes_.find(section);
        if (it == codes_.end()) {
            const SendCodes* store = store_;
            it = codes_
                     .emplace(section, Code{server, target,
                                            store ? store->Own(server, target) : std::nullopt})
                     .first;
        }
        return it->second;
    }

    SendCodes* store_;
    std::map<std::string, Code> codes_;  // by section: names differing in case are one
};

// ---- Server ---------------------------------------------------------------

class ServerPage : public SetupPage {
  public:
    // The fields are filled before most signals are connected, so that loading the current server
    // is not taken for editing. The list, the codes and the effects are borrowed and must outlive
    // the page.
    ServerPage(SetupContext context, ServerList* servers, SendCodes* codes, SetupEffects& effects)
        : SetupPage(QStringLiteral("Server"), context),
          servers_(servers),
          effects_(effects),
          codes_(codes) {
        host_ = Edit("host", this);
        port_ = Edit("port", this);
        // Five characters are enough for 65535 but also let 99999 through, so Append still checks
        // the range.
        port_->setMaxLength(5);
        password_ = Edit("password", this);
        // Never readable on screen, and kept out of the clipboard.
        password_->setEchoMode(QLineEdit::Password);
        tls_ = new QCheckBox(QStringLiteral("T&LS (encrypted, usually port 6697)"), this);
        tls_->setObjectName(QStringLiteral("tls"));
        certificate_ = new QLabel(this);
        certificate_->setObjectName(QStringLiteral("certificate"));
        certificate_->setTextInteractionFlags(Qt::TextSelectableByMouse);
        code_ = CodeCombo(this);
        code_->setToolTip(
            QStringLiteral("The code lines to this server's channels and talks go out in, "
                           "unless a channel has its own."));
        saslMechanism_ = new QComboBox(this);
        saslMechanism_->setObjectName(QStringLiteral("saslMechanism"));
        saslMechanism_->addItems({QStringLiteral("None"),
                                  QStringLiteral("PLAIN (account and password)"),
                                  QStringLiteral("EXTERNAL (client certificate)")});
        saslMechanism_->setToolTip(
            QStringLiteral("How to log in to the network's services while connecting."));
        saslAccount_ = Edit("saslAccount", this);
        saslPassword_ = Edit("saslPassword", this);
        saslPassword_->setEchoMode(QLineEdit::Password);
        plainWithoutTls_ = new QCheckBox(
            QStringLiteral("Allow PLAIN without TLS (the password tra&vels readable)"), this);
        plainWithoutTls_->setObjectName(QStringLiteral("plainWithoutTls"));
        clientCert_ = Edit("clientCert", this);
        clientCert_->setPlaceholderText(QStringLiteral("none"));
        clientCert_->setToolTip(
            QStringLiteral("A PEM file with the certificate this client presents over TLS "
                           "(for EXTERNAL)."));
        clientKey_ = Edit("clientKey", this);
        clientKey_->setPlaceholderText(QStringLiteral("in the certificate's file"));
        trustFile_ = Edit("trustFile", this);
        trustFile_->setPlaceholderText(QStringLiteral("the system's trusted certificates"));
        trustFile_->setToolTip(
            QStringLiteral("A PEM file of the certificates TLS servers are checked against; "
                           "empty for the system's own."));
        list_ = new QListWidget(this);
        list_->setObjectName(QStringLiteral("servers"));
        append_ = Button(QStringLiteral("&Append"), "append", this);
        top_ = Button(QStringLiteral("&Top"), "top", this);
        up_ = Button(QStringLiteral("&Up"), "up", this);
        down_ = Button(QStringLiteral("Dow&n"), "down", this);
        bottom_ = Button(QStringLiteral("&Bottom"), "bottom", this);
        delete_ = Button(QStringLiteral("&Delete"), "delete", this);
        connectNow_ = Button(QStringLiteral("&Connect now"), "connectNow", this);

        auto* entry = new QGroupBox(QStringLiteral("Server"), this);
        auto* form = new QFormLayout(entry);
        form->addRow(QStringLiteral("&Host:"), host_);
        form->addRow(QStringLiteral("&Port:"), port_);
        form->addRow(QString(), tls_);
        form->addRow(QString(), certificate_);
        form->addRow(QStringLiteral("Pass&word:"), password_);
        form->addRow(QStringLiteral("Sendin&g code:"), code_);
        form->addRow(QStringLiteral("Certificates &file:"), trustFile_);
        form->addRow(QStringLiteral("SASL log&in:"), saslMechanism_);
        form->addRow(QStringLiteral("Acc&ount:"), saslAccount_);
        form->addRow(QStringLiteral("SASL passwo&rd:"), saslPassword_);
        form->addRow(QString(), plainWithoutTls_);
        form->addRow(QStringLiteral("Client c&ertificate:"), clientCert_);
        form->addRow(QStringLiteral("Client &key:"), clientKey_);
        auto* appendRow = new QHBoxLayout;
        appendRow->addStretch();
        appendRow->addWidget(append_);
        form->addRow(appendRow);

        auto* listLabel = new QLabel(QStringLiteral("&Servers:"), this);
        listLabel->setBuddy(list_);
        auto* moves = new QVBoxLayout;
        for (QPushButton* b : {top_, up_, down_, bottom_, delete_}) moves->addWidget(b);
        moves->addStretch();
        moves->addWidget(connectNow_);
        auto* listRow = new QHBoxLayout;
        listRow->addWidget(list_, 1);
        listRow->addLayout(moves);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(entry);
        layout->addWidget(listLabel);
        layout->addLayout(listRow, 1);
        // Qt's default tab order is the order of creation, in which the password comes before the
        // TLS box and the list before Append. These calls make Tab follow the form from top to
        // bottom and then go on to the list.
        setTabOrder(host_, port_);
        setTabOrder(port_, tls_);
        setTabOrder(tls_, password_);
        setTabOrder(password_, code_);
        setTabOrder(code_, trustFile_);
        setTabOrder(trustFile_, saslMechanism_);
        setTabOrder(saslMechanism_, saslAccount_);
        setTabOrder(saslAccount_, saslPassword_);
        setTabOrder(saslPassword_, plainWithoutTls_);
        setTabOrder(plainWithoutTls_, clientCert_);
        setTabOrder(clientCert_, clientKey_);
        setTabOrder(clientKey_, append_);
        setTabOrder(append_, list_);

        // A copy: appending, moving and deleting touch only lines_, and the shared list is rebuilt
        // from it in Commit. Without a server list the page starts empty.
        if (servers_) lines_ = servers_->Entries();
        // The TLS marks are stored apart from the list, by host and port, so they are looked up
        // for each entry. This must come before Refill, whose line texts show them.
        for (const ServerEntry& e : lines_)
            if (store().LoadServerTls(e.host, e.port)) tlsLines_.insert(Key(e));
        const AppSettings::ServerSection& current = settings().CurrentServer;
        host_->setText(SjisToUnicode(current.Hostname));
        port_->setText(QString::number(current.Port));
        password_->setText(SjisToUnicode(current.Password));
        tls_->setChecked(current.Tls != 0);
        ShowSasl(current.Sasl());
        connect(saslMechanism_, &QComboBox::currentIndexChanged, this, [this] { EnableSasl(); });
        ShowCertificate();
        ShowCode();
        // One file serves all servers: it is bound to a setting of its own and is not part of an
        // entry, so choosing another line leaves it alone.
        Bind(trustFile_, "Server\\Tls", "TrustFile");
        const ServerEntry currentEntry{current.Hostname, current.Port, current.Password,
                                       current.Sasl()};
        // The current server's line is selected if an equal one is listed. Otherwise IndexOf gives
        // -1, no row is selected, and Commit takes its branch for a server outside the list. The
        // row signal is not connected yet, so the fields keep the values just set from the
        // settings.
        Refill(IndexOf(currentEntry));

        connect(list_, &QListWidget::currentRowChanged, this, [this](int row) { Selected(row); });
        connect(list_, &QListWidget::itemDoubleClicked, this, [this] { ConnectNow(); });
        connect(append_, &QPushButton::clicked, this, [this] { Append(); });
        connect(top_, &QPushButton::clicked, this, [this] { Move(0); });
        connect(up_, &QPushButton::clicked, this, [this] { Move(list_->currentRow() - 1); });
        connect(down_, &QPushButton::clicked, this, [this] { Move(list_->currentRow() + 1); });
        connect(bottom_, &QPushButton::clicked, this, [this] { MoveToBottom(); });
        connect(delete_, &QPushButton::clicked, this, [this] { Delete(); });
        connect(connectNow_, &QPushButton::clicked, this, [this] { ConnectNow(); });
        // Both the certificate and the code depend on the host. Selected relies on this for the
        // code: it sets the host text, and the code box follows from here. If the host stays the
        // same, so does its code, and no signal is needed.
        connect(host_, &QLineEdit::textChanged, this, [this] {
            ShowCertificate();
            ShowCode();
        });
        // The code is noted under the host in the field, listed or not; Commit decides whether
        // that host counts. The flag tells a user's choice from ShowCode setting the box, which
        // would otherwise mark each host looked at as changed.
        connect(code_, &QComboBox::currentIndexChanged, this, [this](int index) {
            if (!showingCode_ && !host_->text().isEmpty())
                codes_.Choose(UnicodeToSjis(host_->text()), {}, CodeAt(index));
        });
        connect(port_, &QLineEdit::textChanged, this, [this] { ShowCertificate(); });
        connect(tls_, &QCheckBox::toggled, this, [this](bool on) {
            // The usual ports follow the box; any other port stays.
            if (!filling_ && port_->text() == (on ? "6667" : "6697"))
                port_->setText(on ? QStringLiteral("6697") : QStringLiteral("6667"));
            ShowCertificate();
        });
    }

  protected:
    bool Check() override {
        if (host_->text().isEmpty()) return Refuse(host_, QStringLiteral("Please enter hostname."));
        return true;
    }

    void Commit() override {
        // With a row selected, the list entry becomes the current server and not the text in the
        // fields; what is typed there counts once Append has made it a line.
        const int row = list_->currentRow();
        if (row >= 0 && row < int(lines_.size())) {
            const ServerEntry& chosen = lines_[size_t(row)];
            AppSettings::ServerSection& current = settings().CurrentServer;
            current.Hostname = chosen.host;
            current.Port = chosen.port;
            current.Password = chosen.password;
            current.Tls = tlsLines_.count(Key(chosen)) ? 1 : 0;
            effects_.RetitleAll();
            current.SetSasl(chosen.sasl);
        } else {
            // The current server, not in the list, takes the box as it is.
            AppSettings::ServerSection& current = settings().CurrentServer;
            // Taken only while the fields still name the current host and port. Another host typed
            // but not appended leaves the current server's settings as they were.
            if (UnicodeToSjis(host_->text()) == current.Hostname &&
                port_->text().trimmed() == QString::number(current.Port)) {
                current.Tls = tls_->isChecked() ? 1 : 0;
                current.SetSasl(SaslInFields());
            }
        }
        // The server entry itself is written at exit, with the list file.
        if (changed_) {
            if (servers_) servers_->RebuildServerList(lines_);
            // Each listed entry gets its mark written, off as well as on, so that a box cleared
            // since the last time clears the stored mark too.
            for (const ServerEntry& e : lines_) store().SetServerTls(e.host, e.port, IsTls(e));
            for (const ServerEntry& e : removed_)
                if (IndexOf(e) < 0) store().SetServerTls(e.host, e.port, false);
        }
        // By host name, as the windows read them; only for a host still in
        // the list or the one in use.
        std::set<std::string> hosts{CodesSectionOf(settings().CurrentServer.Hostname, {})};
        for (const ServerEntry& e : lines_) hosts.insert(CodesSectionOf(e.host, {}));
        // This comes after the current server was set above, so the set holds the host now in use.
        // Both sides of the comparison go through CodesSectionOf, so a host matches however
        // OwnCodes spelled it.
        codes_.Write([&](const std::string& section) { return hosts.count(section) != 0; });
    }

  private:
    using ServerKey = std::pair<std::string, int>;

    SaslSettings SaslInFields() const {
        SaslSettings sasl;
        // The box's items must stay in the order of SaslMechanism, as the index is used directly
        // as its value; ShowSasl and EnableSasl rely on the same.
        sasl.mechanism = static_cast<SaslMechanism>(saslMechanism_->currentIndex());
        // Without a login the rest stays at its defaults, so text left in the disabled fields does
        // not get into an entry.
        if (sasl.mechanism == SaslMechanism::kNone) return sasl;
        sasl.account = UnicodeToSjis(saslAccount_->text());
        sasl.password = UnicodeToSjis(saslPassword_->text());
        sasl.plainWithoutTls = plainWithoutTls_->isChecked();
        sasl.certFile = UnicodeToSjis(clientCert_->text());
        sasl.keyFile = UnicodeToSjis(clientKey_->text());
        return sasl;
    }

    // The counterpart of SaslInFields: it fills all the fields, also those the mechanism does not
    // use, so nothing of the previously shown entry remains in them.
    void ShowSasl(const SaslSettings& sasl) {
        saslMechanism_->setCurrentIndex(static_cast<int>(sasl.mechanism));
        saslAccount_->setText(SjisToUnicode(sasl.account));
        saslPassword_->setText(SjisToUnicode(sasl.password));
        plainWithoutTls_->setChecked(sasl.plainWithoutTls);
        clientCert_->setText(SjisToUnicode(sasl.certFile));
        clientKey_->setText(SjisToUnicode(sasl.keyFile));
        // Called directly because the box sends no signal when its index stays the same, as when
        // both the old and the new entry use PLAIN.
        EnableSasl();
    }

    // Only the fields the chosen mechanism uses can be edited.
    void EnableSasl() {
        // Disabling a field does not empty it, so switching the mechanism there and back brings
        // the typed values into use again. The account can be edited for PLAIN and EXTERNAL alike,
        // the password only for PLAIN, the two files only for EXTERNAL.
        const auto mechanism = static_cast<SaslMechanism>(saslMechanism_->currentIndex());
        const bool plain = mechanism == SaslMechanism::kPlain;
        saslAccount_->setEnabled(mechanism != SaslMechanism::kNone);
        saslPassword_->setEnabled(plain);
        plainWithoutTls_->setEnabled(plain);
        clientCert_->setEnabled(mechanism == SaslMechanism::kExternal);
        clientKey_->setEnabled(mechanism == SaslMechanism::kExternal);
    }
    // Password and login are left out, so two entries that differ only in those share one TLS
    // mark.
    static ServerKey Key(const ServerEntry& e) { return {e.host, e.port}; }
    bool IsTls(const ServerEntry& e) const { return tlsLines_.count(Key(e)) != 0; }

    QString LineText(const ServerEntry& e) const {
        // The password shows only as a mark that there is one.
        const std::string_view sasl = SaslMechanismName(e.sasl.mechanism);
        // A host "irc" on port 6697 with TLS and a password reads "irc 6697 TLS ?". The text is
        // made once when the line is added, so a change to the entry or its TLS mark shows only
        // after Refill.
        return SjisToUnicode(e.host) + ' ' + QString::number(e.port) +
               (IsTls(e) ? QStringLiteral(" TLS") : QString()) +
               (e.password.empty() ? QString() : QStringLiteral(" ?")) +
               (sasl.empty() ? QString()
                             : QStringLiteral(" SASL ") +
                                   QString::fromLatin1(sasl.data(), qsizetype(sasl.size())));
    }

    // The certificate accepted for the server and port in the fields.
    void ShowCertificate() {
        bool number = false;
        const int port = port_->text().trimmed().toInt(&number);
        std::string fingerprint;
        // Looked up only when the fields make up a full TLS address: box ticked, port a number,
        // host not empty. In any other case the fingerprint stays empty and the label is hidden,
        // so it cannot keep showing the previous server's certificate.
        if (tls_->isChecked() && number && !host_->text().isEmpty())
            fingerprint = store().LoadAcceptedCertificate(UnicodeToSjis(host_->text()), port);
        certificate_->setVisible(!fingerprint.empty());
        if (fingerprint.empty()) {
            certificate_->clear();
            return;
        }
        // 32 bytes in two rows of 16.
        QString text = QString::fromStdString(fingerprint);
        // 16 bytes of three characters each, two digits and a separator, make 48, so the break
        // falls after the first 16. A shorter text stays on one row.
        if (text.size() > 48) text.insert(48, '\n');
        certificate_->setText(QStringLiteral("Accepted certificate, SHA-256:\n") + text);
    }

    // The code of the host in the field: the selected entry's, or the one
    // about to be added.
    void ShowCode() {
        const std::string host = UnicodeToSjis(host_->text());
        showingCode_ = true;
        code_->setEnabled(!host.empty());
        // An empty host has no code to show or choose, so the box is disabled at Default. For any
        // other, the choice made in this sheet wins over the stored one, as OwnCodes answers from
        // its own entries first.
        code_->setCurrentIndex(host.empty() ? 0 : CodeIndex(codes_.Of(host, {})));
        showingCode_ = false;
    }

    // The whole entry is compared, by its own equality, and the first match counts. The -1 for
    // none can go straight to Refill, where it selects nothing.
    int IndexOf(const ServerEntry& entry) const {
        for (size_t i = 0; i < lines_.size(); ++i)
            if (lines_[i] == entry) return int(i);
        return -1;
    }

    // Rebuilds the widget from lines_, so that row n shows lines_[n] again. Clearing and selecting
    // send row signals; with filling_ set, Selected does not load the fields from them, and what
    // the user has typed is kept. UpdateButtons runs afterwards for the final row.
    void Refill(int select) {
        filling_ = true;
        list_->clear();
        for (const ServerEntry& e : lines_) list_->addItem(LineText(e));
        list_->setCurrentRow(select);
        filling_ = false;
        UpdateButtons();
    }

    // Moving up needs a line above and moving down a line below: of three lines, row 2 can only go
    // up. In an empty list the row is -1, and all of these buttons are off.
    void UpdateButtons() {
        const int row = list_->currentRow();
        const int last = int(lines_.size()) - 1;
        top_->setEnabled(row > 0);
        up_->setEnabled(row > 0);
        down_->setEnabled(row >= 0 && row < last);
        bottom_->setEnabled(row >= 0 && row < last);
        delete_->setEnabled(row >= 0);
        connectNow_->setEnabled(row >= 0);
    }

    void Selected(int row) {
        if (!filling_ && row >= 0 && row < int(lines_.size())) {
            const ServerEntry& e = lines_[size_t(row)];
            host_->setText(SjisToUnicode(e.host));
            port_->setText(QString::number(e.port));
            password_->setText(SjisToUnicode(e.password));
            // The port was set just above from the entry and has to stay; the flag keeps the TLS
            // box from replacing it with the usual one.
            filling_ = true;
            tls_->setChecked(IsTls(e));
            filling_ = false;
            ShowSasl(e.sasl);
            // Done last, when host, port and TLS box all belong to the new entry. The calls set
            // off by the single fields along the way may have looked up a mixture of the old and
            // the new one.
            ShowCertificate();
        }
        UpdateButtons();
    }

    void Append() {
        bool number = false;
        // The conversion fails on an empty field or on letters, which the range test alone could
        // not tell from a number. Nothing has been changed yet when either refusal returns.
        const int port = port_->text().trimmed().toInt(&number);
        if (!number || port < 1 || port > 65535) {
            Refuse(port_, QStringLiteral("Please enter an integer between 1 and 65535."));
            return;
        }
        if (host_->text().isEmpty()) {
            Refuse(host_, QStringLiteral("Please enter hostname."));
            return;
        }
        const ServerEntry entry{UnicodeToSjis(host_->text()), port,
                                UnicodeToSjis(password_->text()), SaslInFields()};
        // An entry equal to a listed one is not added again; its line is selected instead. A new
        // one goes to the top. Either way the line ends up selected, and so becomes the current
        // server at OK.
        int row = IndexOf(entry);
        if (row < 0) {
            lines_.insert(lines_.begin(), entry);
            changed_ = true;
            row = 0;
        }
        // The TLS mark is no part of the comparison above, so appending a listed entry with the
        // box changed is how its mark is switched. It must be done before Refill, which writes the
        // mark into the line.
        if (IsTls(entry) != tls_->isChecked()) {
            if (tls_->isChecked())
                tlsLines_.insert(Key(entry));
            else
                tlsLines_.erase(Key(entry));
            changed_ = true;
        }
        Refill(row);
    }

    // The target is the row the line has afterwards, in both directions, because the line is taken
    // out before it is put in: moving A from 0 to 1 in A, B, C gives B, A, C. The buttons pass
    // their targets unchecked; the -1 of Up on the first row is turned away here.
    void Move(int to) {
        const int from = list_->currentRow();
        if (from < 0 || to < 0 || to >= int(lines_.size()) || to == from) return;
        ServerEntry moved = lines_[size_t(from)];
        lines_.erase(lines_.begin() + from);
        lines_.insert(lines_.begin() + to, std::move(moved));
        changed_ = true;
        Refill(to);
        list_->setFocus();
    }

    void MoveToBottom() {
        const int from = list_->currentRow();
        if (from < 0 || from + 1 >= int(lines_.size())) return;
        // A copy is needed, since erasing destroys the element. From A, B, C with A selected the
        // result is B, C, A, and row 0 is then B.
        ServerEntry moved = lines_[size_t(from)];
        lines_.erase(lines_.begin() + from);
        lines_.push_back(std::move(moved));
        changed_ = true;
        // The selection stays where the line was: on the one that followed.
        Refill(from);
        list_->setFocus();
    }

    void Delete() {
        const int row = list_->currentRow();
        if (row < 0 || row >= int(lines_.size())) return;
        removed_.push_back(lines_[size_t(row)]);
        lines_.erase(lines_.begin() + row);
        changed_ = true;
        // The line that moved up is selected, or the new last one: after deleting row 2 of three,
        // row 1. Deleting the only line gives -1, no selection. The fields still show the deleted
        // server, so Append can bring it back.
        Refill(std::min(row, int(lines_.size()) - 1));
        list_->setFocus();
    }

    // The sheet is confirmed as by OK once this click is handled; the
    // reconnection then takes the server OK set.
    void ConnectNow() {
        // Needs a selected line, because Commit takes the server from the list.
        if (list_->currentRow() < 0) return;
        QPointer<ServerPage> self(this);
        // Confirming may destroy the page, so the lambda holds the effects by a pointer of its own
        // and does not reach them through the page afterwards. The effects must therefore outlive
        // the sheet.
        SetupEffects* effects = &effects_;
        QTimer::singleShot(0, this, [self, effects] {
            if (!self) return;
            bool confirmed = false;
            QWidget* sheet = self->window();
            // Inside a dialog the whole sheet is accepted, the other pages included. A page shown
            // without one goes through Leave and Apply by itself, and a refused Leave means no
            // reconnection.
            if (auto* dialog = qobject_cast<QDialog*>(sheet); dialog && sheet != self) {
                dialog->accept();
                // A page that refused to be left keeps the sheet open.
                confirmed = !dialog->isVisible();
            } else if (self->Leave()) {
                self->Apply();
                confirmed = true;
            }
            if (confirmed) effects->ReconnectNow("server change");
        });
    }

    QLineEdit* host_;
    QLineEdit* port_;
    QLineEdit* password_;
    QCheckBox* tls_;
    QLabel* certificate_;
    QComboBox* code_;
    QLineEdit* trustFile_;
    QComboBox* saslMechanism_;
    QLineEdit* saslAccount_;
    QLineEdit* saslPassword_;
    QCheckBox* plainWithoutTls_;
    QLineEdit* clientCert_;
    QLineEdit* clientKey_;
    QListWidget* list_;
    QPushButton *append_, *top_, *up_, *down_, *bottom_, *delete_, *connectNow_;
    ServerList* servers_;
    SetupEffects& effects_;
    OwnCodes codes_;
    bool showingCode_ = false;
    // The list as edited; its index is the row in list_, so each change here must be followed by
    // Refill.
    std::vector<ServerEntry> lines_;
    std::set<ServerKey> tlsLines_;      // the entries that ask for TLS
    std::vector<ServerEntry> removed_;  // deleted: their TLS mark goes too
    // Set by any change to the entries, their order or their TLS marks; without it Commit leaves
    // the server list and the stored marks alone.
    bool changed_ = false;
    // Set while the page itself changes list or TLS box, so that the handlers do not treat this as
    // the user's doing.
    bool filling_ = false;
};

// ---- User -------------------------------------------------------------------

constexpr size_t kMaxNick = 9;

bool HasEightBit(std::string_view text) {
    // The cast matters where char is signed: the byte 0x82 would be -126 there and never reach
    // 0x80.
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return true;
    return false;
}

// The user mode dialog: the flags asked for after registration.
class UserModeDialog : public QDialog {
  public:
    UserModeDialog(const UserModeFlags& flags, QWidget* parent) : QDialog(parent) {
        setWindowTitle(QStringLiteral("User mode"));
        setObjectName(QStringLiteral("userModeDialog"));
        invisible_ = new QCheckBox(QStringLiteral("&Invisible"), this);
        invisible_->setObjectName(QStringLiteral("invisible"));
        wallops_ = new QCheckBox(QStringLiteral("&Wallops receive"), this);
        wallops_->setObjectName(QStringLiteral("wallops"));
        invisible_->setChecked(flags.invisible);
        wallops_->setChecked(flags.wallops);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(invisible_);
        layout->addWidget(wallops_);
        layout->addWidget(buttons);
    }
    // Built from the boxes as they stand, so it can be read after the dialog has closed. The third
    // member is true whatever the boxes say.
    UserModeFlags flags() const { return {invisible_->isChecked(), wallops_->isChecked(), true}; }

  private:
    QCheckBox* invisible_;
    QCheckBox* wallops_;
};

class UserPage : public SetupPage {
  public:
    UserPage(SetupContext context, SetupEffects& effects)
        : SetupPage(QStringLiteral("User"), context), effects_(effects) {
        nick_ = Edit("nick", this);
        nick_->setMaxLength(int(kMaxNick));
        nick2_ = Edit("nick2", this);
        nickAway_ = Edit("nickAway", this);
        realName_ = Edit("realName", this);
        userInfo_ = Edit("userInfo", this);
        login_ = Edit("loginName", this);
        hostname_ = Edit("hostname", this);
        auto* userMode = Button(QStringLiteral("User &mode"), "userMode", this);

        auto* form = new QFormLayout;
        form->addRow(QStringLiteral("&Nick:"), nick_);
        form->addRow(QStringLiteral("&Second Nick:"), nick2_);
        form->addRow(QStringLiteral("&Away Nick:"), nickAway_);
        form->addRow(QStringLiteral("&Real Name:"), realName_);
        form->addRow(QStringLiteral("&Userinfo:"), userInfo_);
        form->addRow(QStringLiteral("&Login name:"), login_);
        form->addRow(QStringLiteral("&Host name:"), hostname_);
        auto* modeRow = new QHBoxLayout;
        modeRow->addStretch();
        modeRow->addWidget(userMode);
        auto* layout = new QVBoxLayout(this);
        layout->addLayout(form);
        layout->addLayout(modeRow);
        layout->addStretch();

        // Nick, its companions and the host name have rules of their own at
        // OK; the rest go back as they are.
        const AppSettings::UserInfoSection& user = settings().UserInfo;
        nick_->setText(SjisToUnicode(user.Nick));
        nick2_->setText(SjisToUnicode(user.Nick2));
        nickAway_->setText(SjisToUnicode(user.NickAway));
        hostname_->setText(SjisToUnicode(user.Hostname));
        Bind(realName_, "UserInfo", "RealName");
        Bind(userInfo_, "UserInfo", "UserInfo");
        Bind(login_, "UserInfo", "LoginName");
        setFocusProxy(nick_);
        // A line edit has no signal for losing the focus in every case, as editingFinished may be
        // held back by a validator; the filter sees the event itself.
        nick_->installEventFilter(this);
        connect(userMode, &QPushButton::clicked, this, [this] { OpenUserMode(); });
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Only watched here, never consumed: the event goes on to the base class, so the field
        // still handles its loss of focus.
        if (watched == nick_ && event->type() == QEvent::FocusOut) FillCompanions();
        return SetupPage::eventFilter(watched, event);
    }
    void showEvent(QShowEvent* event) override {
        SetupPage::showEvent(event);
        // Comes after the base class has handled the event, and each time the page is shown, so
        // typing starts in the nick.
        nick_->setFocus();
    }

    bool Check() override {
        // The tests run on the converted bytes, the form in which the nick is stored. They stop at
        // the first failure, so one message appears at a time, for the topmost wrong field.
        const std::string nick = UnicodeToSjis(nick_->text());
        if (!CheckWord(nick_, nick)) return false;
        if (!IsValidNick(nick))
            return Refuse(nick_, QStringLiteral("Specified nickname contains illegal letter."));
        if (realName_->text().isEmpty()) return Refuse(realName_, kOmit);
        return CheckWord(login_, UnicodeToSjis(login_->text()));
    }

    void Commit() override {
        AppSettings::UserInfoSection& user = settings().UserInfo;
        const std::string nick = UnicodeToSjis(nick_->text());
        // An unchanged nick is not sent again. The setting is updated before the effects run, so
        // whatever they read from it is already the new nick.
        if (nick != user.Nick) {
            user.Nick = nick;
            effects_.SetNick(nick);
            effects_.RetitleAll();
        }
        // Filled once more, because the user may have emptied a companion after leaving the nick
        // field. It has to come before the two are read below.
        FillCompanions();
        user.Nick2 = UnicodeToSjis(nick2_->text());
        user.NickAway = UnicodeToSjis(nickAway_->text());
        // An empty host name field does not erase the stored one; it simply keeps its value.
        if (!hostname_->text().isEmpty()) user.Hostname = UnicodeToSjis(hostname_->text());
    }

  private:
    static inline const QString kOmit = QStringLiteral("Cannot omit this entry");

    // Not empty, no space, no 8-bit byte.
    bool CheckWord(QLineEdit* field, const std::string& text) {
        // The order decides the message: a text with both a space and an 8-bit byte is refused for
        // the space.
        if (text.empty()) return Refuse(field, kOmit);
        if (text.find(' ') != std::string::npos)
            return Refuse(field, QStringLiteral("Cannot include spaces to this entry"));
        if (HasEightBit(text))
            return Refuse(field, QStringLiteral("Can not use 8bit character on this field"));
        return true;
    }

    // The second nick takes the retry count of the nick fallback; the away
    // nick must still fit the nick length.
    void FillCompanions() {
        const QString nick = nick_->text();
        if (nick.isEmpty()) return;
        // Only an empty companion is filled, so one the user chose stays even when the nick
        // changes later.
        if (nick2_->text().isEmpty()) nick2_->setText(nick + QStringLiteral("%d"));
        if (nickAway_->text().isEmpty()) {
            QString away = nick + QStringLiteral("Away");
            // Five letters and the four of "Away" make exactly the nine allowed. "guest" becomes
            // "guestAway" with 9 and is kept whole; "visitor" would come to 11 and is cut to
            // "visitAway".
            if (size_t(away.size()) > kMaxNick) away = nick.left(5) + QStringLiteral("Away");
            nickAway_->setText(away);
        }
    }

    void OpenUserMode() {
        UserModeDialog dialog(settings().UserInfo.UserMode, this);
        if (dialog.exec() != QDialog::Accepted) return;
        // The flags are put into the settings and sent as soon as this small dialog is accepted,
        // without waiting for Commit. Cancelling it changes and sends nothing.
        settings().UserInfo.UserMode = dialog.flags();
        effects_.SendUserModes();
    }

    SetupEffects& effects_;
    QLineEdit *nick_, *nick2_, *nickAway_, *realName_, *userInfo_, *login_, *hostname_;
};

// ---- Channels -----------------------------------------------------------------

class ChannelsPage : public SetupPage {
  public:
    ChannelsPage(SetupContext context, ChannelStore* channels, SendCodes* codes)
        : SetupPage(QStringLiteral("Channels"), context), channels_(channels), codes_(codes) {
        edit_ = Edit("channel", this);
        append_ = Button(QStringLiteral("&Append"), "append", this);
        list_ = new QListWidget(this);
        list_->setObjectName(QStringLiteral("channels"));
        // Rows follow the names and not the order of the store, so a new line may land anywhere;
        // code that adds one must go by the item and not by an expected row.
        list_->setSortingEnabled(true);
        delete_ = Button(QStringLiteral("&Delete"), "delete", this);
        auto* hint = new QLabel(QStringLiteral("(Check for Auto-Join)"), this);
        // The codes are those of the server in use as the sheet opened: the
        // one the open windows send to.
        server_ = settings().CurrentServer.Hostname;
        code_ = CodeCombo(this);
        code_->setToolTip(QStringLiteral("The code lines to the selected channel on %1 go out in")
                              .arg(SjisToUnicode(server_)));
        auto* codeLabel = new QLabel(QStringLiteral("Sendin&g code:"), this);
        codeLabel->setBuddy(code_);
        auto* codeRow = new QHBoxLayout;
        codeRow->addWidget(codeLabel);
        codeRow->addWidget(code_);
        codeRow->addStretch();

        auto* grid = new QGridLayout(this);
        grid->addWidget(edit_, 0, 0);
        grid->addWidget(append_, 0, 1);
        grid->addWidget(list_, 1, 0);
        grid->addWidget(delete_, 1, 1, Qt::AlignTop);
        grid->addWidget(hint, 2, 0);
        grid->addLayout(codeRow, 3, 0, 1, 2);
        grid->setRowStretch(1, 1);  // the list takes the room

        // Loaded before the signals are connected, as setting the flags and ticks would otherwise
        // count as a change by the user.
        if (channels_)
            for (const ChannelEntry& entry : channels_->Entries())
                AddLine(entry.name, entry.autoJoin);
        append_->setEnabled(false);
        delete_->setEnabled(false);
        ShowCode();

        connect(edit_, &QLineEdit::textChanged, this,
                [this](const QString& text) { append_->setEnabled(!text.isEmpty()); });
        TakeEnter(edit_, [this] { Append(); });
        connect(list_, &QListWidget::currentItemChanged, this, [this] { ShowCode(); });
        // A code belongs to the selected channel on server_. The flag keeps ShowCode, which moves
        // the box on each change of line, from recording a choice.
        connect(code_, &QComboBox::currentIndexChanged, this, [this](int index) {
            if (const QListWidgetItem* item = list_->currentItem(); item && !showingCode_)
                codes_.Choose(server_, UnicodeToSjis(item->text()), CodeAt(index));
        });
        // Selecting a line counts as a change as well, so Commit then writes back the ticks of all
        // lines, altered or not.
        connect(list_, &QListWidget::itemSelectionChanged, this, [this] {
            delete_->setEnabled(list_->currentItem() != nullptr);
            changed_ = true;
        });
        // A tick alone changes no selection; it is a change all the same.
        connect(list_, &QListWidget::itemChanged, this, [this] { changed_ = true; });
        connect(append_, &QPushButton::clicked, this, [this] { Append(); });
        connect(delete_, &QPushButton::clicked, this, [this] { Delete(); });
    }

  protected:
    void Commit() override {
        std::set<std::string> listed;
        // Collects the sections of the channels still listed, so that a code chosen for a channel
        // deleted afterwards is not written.
        for (int i = 0; i < list_->count(); ++i)
            listed.insert(CodesSectionOf(server_, UnicodeToSjis(list_->item(i)->text())));
        codes_.Write([&](const std::string& section) { return listed.count(section) != 0; });

        ChannelStore* store = channels_;
        // The codes have to be written before this return: choosing one does not set changed_, and
        // they have a store of their own that may exist without the channel store.
        if (!changed_ || !store) return;
        for (int i = 0; i < list_->count(); ++i) {
            const QListWidgetItem* item = list_->item(i);
            const std::string name = UnicodeToSjis(item->text());
            if (!name.empty()) store->SetAutoJoin(name, item->checkState() == Qt::Checked);
        }
    }

  private:
    void ShowCode() {
        const QListWidgetItem* item = list_->currentItem();
        showingCode_ = true;
        // A code needs both a selected channel and a server to be kept under. If either is
        // missing, the box is disabled at Default and OwnCodes is not asked.
        code_->setEnabled(item && !server_.empty());
        code_->setCurrentIndex(item && !server_.empty()
                                   ? CodeIndex(codes_.Of(server_, UnicodeToSjis(item->text())))
                                   : 0);
        showingCode_ = false;
    }

    QListWidgetItem* AddLine(const std::string& name, bool ticked) {
        // Given the list as its parent, the item is inserted at once, in its sorted place, and the
        // list owns it. The check state is set even when off, since an item without one shows no
        // box to tick.
        auto* item = new QListWidgetItem(SjisToUnicode(name), list_);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
        return item;
    }

    // The store changes at once: Cancel keeps a channel added or removed.
    void Append() {
        const QString text = edit_->text();
        if (text.isEmpty()) return;
        const std::string name = UnicodeToSjis(text);
        // The new line starts without a tick and is selected by its item, as sorting decides its
        // row. Selecting it also shows its code and enables Delete through the connected signals.
        list_->setCurrentItem(AddLine(name, false));
        edit_->clear();
        edit_->setFocus();
        if (channels_) channels_->GetOrCreateChannel(name);
        changed_ = true;
    }

    void Delete() {
        const int row = list_->currentRow();
        if (row < 0) return;
        // takeItem hands the item over to the caller, so the pointer has to free it; the name is
        // still read from it below.
        std::unique_ptr<QListWidgetItem> item(list_->takeItem(row));
        // The line that moved into the gap is selected, or the last one: after taking row 2 of
        // three, row 1.
        if (list_->count() > 0) list_->setCurrentRow(std::min(row, list_->count() - 1));
        delete_->setEnabled(true);
        // The name goes back into the field, which enables Append again, so a channel deleted by
        // mistake can be restored at once. Its tick is not brought back.
        edit_->setText(item->text());
        if (channels_) channels_->RemoveChannel(UnicodeToSjis(item->text()));
        changed_ = true;
    }

    QLineEdit* edit_;
    QPushButton* append_;
    QListWidget* list_;
    QPushButton* delete_;
    QComboBox* code_;
    // Fixed when the page is built, so the codes stay with this server even if the Server page
    // sets another one at OK.
    std::string server_;
    ChannelStore* channels_;
    OwnCodes codes_;
    bool showingCode_ = false;
    // Says whether Commit must write the ticks; adding and removing channels has reached the store
    // before that.
    bool changed_ = false;
};

}  // namespace

// The server list and the codes may be null: the page then starts with an empty list, or keeps
// chosen codes to itself. Both, like the effects, are not owned and must live as long as the page.
std::unique_ptr<SetupPage> MakeServerPage(SetupContext context, ServerList* servers,
                                          SendCodes* codes, SetupEffects& effects) {
    return std::make_unique<ServerPage>(context, servers, codes, effects);
}

std::unique_ptr<SetupPage> MakeUserPage(SetupContext context, SetupEffects& effects) {
    return std::make_unique<UserPage>(context, effects);
}

// Either store may be null. Without the channel store lines can still be edited but go nowhere;
// without the codes a choice lasts as long as the page. Neither is owned by it.
std::unique_ptr<SetupPage> MakeChannelsPage(SetupContext context, ChannelStore* channels,
                                            SendCodes* codes) {
    return std::make_unique<ChannelsPage>(context, channels, codes);
}
