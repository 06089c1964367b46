/*
 * Carries out what the user asks for outside the session itself: CTCP queries, opening links,
 * viewing and toggling logs, and finding the local address used for DCC. Results and errors are
 * printed in the frame concerned, or in the main frame for the local address. That address is
 * found in stages, from dotted text through a numeric address to a resolver lookup, and each
 * success ends in LearnLocalAddress. At most one such lookup is tracked, by its id, where 0 means
 * none.
 */
#include "client/user_actions.h"

#include "core/text.h"
#include "core/web_address.h"
#include "frames/frame.h"
#include "frames/frame_registry.h"
#include "frames/frame_services.h"
#include "frames/log_file.h"
#include "irc/ctcp.h"
#include "net/dcc_offer.h"
#include "platform/net_address.h"
#include "platform/resolver.h"
#include "settings/app_settings.h"
#include "settings/channel_store.h"

UserActions::UserActions(AppSettings& settings, SettingsStore& store, FrameRegistry& frames,
                         const FrameEnv& frameEnv, FramePrompts& questions, CtcpHandler& ctcp,
                         Shell* shell, Resolver* resolver, const ChannelStore* channels)
    : settings_(settings),
      store_(store),
      frames_(frames),
      frameEnv_(frameEnv),
      questions_(questions),
      ctcp_(ctcp),
      shell_(shell),
      resolver_(resolver),
      channels_(channels) {}

UserActions::~UserActions() {
    // The lookup's callback captures this, so it must not be left pending when the object goes.
    CancelLocalHostLookup();
}

void UserActions::PrintMain(int kind, std::string_view text) {
    if (CFrame* main = frames_.mainFrame()) main->PrintLine({}, text, kind, true);
}

// Names match exactly and in upper case; "ping" or an unknown query sends nothing.
void UserActions::CtcpQuery(std::string_view nick, std::string_view query) {
    if (query == "PING")
        ctcp_.CtcpPing(nick);
    else if (query == "TIME")
        ctcp_.CtcpTime(nick);
    else if (query == "USERINFO")
        ctcp_.CtcpUserInfo(nick);
    else if (query == "FINGER")
        ctcp_.CtcpFinger(nick);
    else if (query == "VERSION")
        ctcp_.CtcpVersion(nick);
    else if (query == "CLIENTINFO")
        ctcp_.CtcpClientInfo(nick);
}

namespace {

// The schemes that open without a question: what a user expects from a
// link in a chat line.
bool OpensAtOnce(std::string_view address) {
    const size_t colon = address.find(':');
    if (colon == std::string_view::npos) return false;
    std::string scheme(address.substr(0, colon));
    for (char& c : scheme)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return scheme == "http" || scheme == "https" || scheme == "ftp";
}

}  // namespace

void UserActions::OpenWebAddress(CFrame& frame, std::string_view address) {
    if (!shell_) {
        frame.PrintLine({}, Concat({"Could not open url, ", address}), LineKind::kError, true);
        return;
    }
    // The question is asked only for other schemes, and a no ends the call without printing
    // anything.
    if (!OpensAtOnce(address) && !questions_.AskYesNo(Concat({"Open this address?\r\n", address})))
        return;
    ::OpenWebAddress(
        *shell_, settings_.Options.Browser, std::string(address),
        [&frame](const std::string& text) { frame.PrintLine({}, text, LineKind::kError, true); });
}

void UserActions::ViewLog(CFrame& frame) {
    FrameLog* log = frame.log();
    if (!log || !log->IsOpen()) return;
    const std::string path(log->OpenPath());
    if (!shell_ || !ViewLogFile(*shell_, path))
        frame.PrintLine({}, Concat({LogText::kNoViewer, path}), LineKind::kError, true);
}

void UserActions::ToggleLog(CFrame& frame) {
    if (FrameLog* log = frame.log(); log && log->IsOpen()) {
        log->Close();
        return;
    }
    // The log object is made on first use and kept after closing, so a later toggle opens the same
    // one again.
    if (!frame.log()) frame.SetLog(frameEnv_.logs->MakeLog(frame));
    // Fetched again because the frame may still have no log after SetLog.
    if (FrameLog* log = frame.log()) log->Open(true);
}

void UserActions::LearnLocalAddress(uint32_t address) {
    // Stored before saving, since the store writes what the settings hold at that moment.
    settings_.Dcc.FakeAddr = address;
    store_.SaveDccOptions(settings_);
    PrintMain(LineKind::kStatus, DccLocalAddressLine(address));
}

void UserActions::SetLocalHost(std::string_view host) {
    // A dotted address needs no lookup and works without a resolver.
    if (const std::optional<uint32_t> dotted = DottedLocalAddress(host)) {
        LearnLocalAddress(*dotted);
        return;
    }
    // Seen over IPv6, the own host may be an address of that family: it
    // has no IPv4 address to look up, unless it is an IPv4 one in IPv6 form.
    if (NetAddress numeric; ParseIpAddress(host, numeric)) {
        if (const uint32_t v4 = numeric.Ipv4OrZero(); v4 != 0) {
            LearnLocalAddress(v4);
            return;
        }
        PrintMain(LineKind::kError, DccLocalAddressIpv6Line(host));
        return;
    }
    PrintMain(LineKind::kStatus, LookingUpLocalHostLine(host));
    if (!resolver_) {
        PrintMain(LineKind::kError, CannotLookupLocalHostLine(0));
        return;
    }
    // An earlier lookup is dropped first, so its late answer cannot replace the address of the
    // newer host.
    CancelLocalHostLookup();
    localHostLookup_ = resolver_->LookupHost(
        std::string(host), [this](int error, const std::vector<uint32_t>& addresses) {
            // The lookup is over, so its id is cleared and a later cancel does not pass a finished
            // one to the resolver.
            localHostLookup_ = 0;
            if (error != 0 || addresses.empty()) {
                PrintMain(LineKind::kError, CannotResolveLocalHostLine(error));
                return;
            }
            // With several addresses the first one is taken and the others are ignored.
            LearnLocalAddress(addresses.front());
        });
    // An id of 0 means that the lookup did not start.
    if (!localHostLookup_) PrintMain(LineKind::kError, CannotLookupLocalHostLine(0));
}

void UserActions::CancelLocalHostLookup() {
    // Harmless to repeat: once the id is 0, the resolver is not called again.
    if (localHostLookup_ && resolver_) resolver_->Cancel(localHostLookup_);
    localHostLookup_ = 0;
}

std::vector<std::string> UserActions::RememberedChannels() const {
    std::vector<std::string> names;
    // Without a channel store the list stays empty.
    if (channels_)
        for (const ChannelEntry& entry : channels_->Entries()) names.push_back(entry.name);
    return names;
}
