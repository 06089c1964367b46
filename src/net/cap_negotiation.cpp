/*
 * Negotiates IRC capabilities and an optional SASL login while a connection registers, then keeps
 * track of capabilities the server adds or withdraws later. Start clears the old state and asks
 * for the list; the server's CAP lines move state_ from listing to requesting, and once the
 * requests are answered the code either logs in or sends CAP END. The outcome of a login arrives
 * as numerics, so DispatchServerMessage and OnNumeric both drive the same state. What neither of
 * them consumes is passed to next_. A failed login is put to the host as a question, whose answer
 * counts only while serial_ is unchanged.
 */
#include "net/cap_negotiation.h"

#include <utility>

#include "core/line_kind.h"
#include "core/text.h"
#include "core/utf8_sjis.h"
#include "net/line_sender.h"

namespace {

// The views point into text, so its buffer must outlive the result. Empty or all-blank text gives
// an empty list.
std::vector<std::string_view> Words(std::string_view text) {
    std::vector<std::string_view> words;
    size_t pos = text.find_first_not_of(' ');
    if (pos == std::string_view::npos) return words;
    while (pos < text.size()) words.push_back(NextWordView(text, pos));
    return words;
}

// "sasl=PLAIN" gives "sasl"; without a '=' find returns npos and substr keeps the whole word.
std::string_view CapName(std::string_view word) {
    return word.substr(0, word.find('='));
}

}  // namespace

std::string Base64(std::string_view bytes) {
    static constexpr char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    // Three bytes become four digits of six bits each, and a short last group is padded with '='.
    // The single byte "M" (0x4D) makes v 0x4D0000, whose top two digits are 19 and 16, so the
    // result is "TQ==".
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t n = std::min<size_t>(3, bytes.size() - i);
        // The cast to unsigned char matters: where char is signed, a byte from 0x80 up would
        // otherwise be sign-extended and spoil the bits of its neighbours.
        uint32_t v = uint32_t(static_cast<unsigned char>(bytes[i])) << 16;
        if (n > 1) v |= uint32_t(static_cast<unsigned char>(bytes[i + 1])) << 8;
        if (n > 2) v |= uint32_t(static_cast<unsigned char>(bytes[i + 2]));
        out += kDigits[(v >> 18) & 63];
        out += kDigits[(v >> 12) & 63];
        out += n > 1 ? kDigits[(v >> 6) & 63] : '=';
        out += n > 2 ? kDigits[v & 63] : '=';
    }
    return out;
}

// The order here is also the order in which RequestWanted asks. The views refer to string
// literals, so they stay valid for the whole run.
const std::vector<std::string_view>& CapNegotiation::Wanted() {
    // echo-message stays out: the windows show the user's own lines as
    // they are sent, and an echo would show each of them twice.
    static const std::vector<std::string_view> wanted{
        "multi-prefix",  "away-notify", "account-notify", "extended-join",
        "chghost",       "server-time", "message-tags",   "userhost-in-names",
        "invite-notify", "setname",     "cap-notify",     "batch",
        "sasl"};
    return wanted;
}

CapNegotiation::CapNegotiation(LineSender& lines, Host host)
    : lines_(lines), host_(std::move(host)) {}

void CapNegotiation::Send(std::initializer_list<std::string_view> words) {
    for (std::string_view word : words) lines_.AddWord(word);
    lines_.SendLine();
}

void CapNegotiation::Print(int kind, std::string_view text) {
    if (host_.print) host_.print(kind, text);
}

void CapNegotiation::Start(const SaslSettings& sasl, bool tls, std::string server) {
    Reset();
    sasl_ = sasl;
    tls_ = tls;
    server_ = std::move(server);
    state_ = State::kListing;
    Send({"CAP", "LS", "302"});
}

void CapNegotiation::Reset() {
    // A question still open from the previous connection captured the old number, so its late
    // answer is ignored.
    ++serial_;
    state_ = State::kIdle;
    listed_.clear();
    values_.clear();
    enabled_.clear();
    pendingRequests_ = 0;
    asking_ = false;
    registeredMeanwhile_ = false;
    loggedIn_ = false;
}

void CapNegotiation::End() {
    // Keeps CAP END to one per negotiation. It also sends nothing after WithoutCap, which has
    // already set kDone for a server that does not know the command.
    if (state_ == State::kDone || state_ == State::kIdle) return;
    state_ = State::kDone;
    Send({"CAP", "END"});
}

// ---- the CAP command ----------------------------------------------------------

void CapNegotiation::DispatchServerMessage(const CIrcMsg& msg) {
    if (EqualsNoCase(msg.command, "CAP")) {
        OnCap(msg);
    } else if (EqualsNoCase(msg.command, "AUTHENTICATE")) {
        OnAuthenticate(msg);
    } else if (EqualsNoCase(msg.command, "BATCH")) {
        // The start and end of a batch: the lines between are handled as
        // they come (a playback batch shows its lines with their times).
    } else if (next_) {
        next_->DispatchServerMessage(msg);
    }
}

void CapNegotiation::OnCap(const CIrcMsg& msg) {
    // CAP <nick or *> <subcommand> [*] :<caps>
    std::vector<std::string_view> params = Words(msg.params);
    if (params.size() < 2) return;
    std::string sub(params[1]);
    // The comparisons below are with upper-case names; only ASCII letters are changed, whatever
    // the locale.
    for (char& c : sub) c = char(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    // A "*" after the subcommand says that more lines of the same reply follow.
    const bool more = params.size() > 2 && params[2] == "*";
    std::vector<std::string_view> caps = Words(msg.trailing);
    // A list without a colon ends up among the parameters: it starts after the nick and
    // subcommand, and after the "*" if there is one. The size check above and the one in more keep
    // the start within the vector.
    if (msg.trailing.empty()) caps.assign(params.begin() + (more ? 3 : 2), params.end());

    if (sub == "LS") {
        if (state_ != State::kListing) return;
        for (std::string_view cap : caps) {
            // Names pile up over all lines of the listing. "sasl=PLAIN,EXTERNAL" adds "sasl" here
            // and stores "PLAIN,EXTERNAL" as its value; a capability without '=' gets an empty
            // value.
            listed_.emplace_back(CapName(cap));
            const size_t equals = cap.find('=');
            values_[std::string(CapName(cap))] = equals == std::string_view::npos
                                                     ? std::string()
                                                     : std::string(cap.substr(equals + 1));
        }
        // Requesting waits for the last line, as an earlier one may lack capabilities that are
        // still to come.
        if (!more) RequestWanted(listed_);
    } else if (sub == "ACK" || sub == "NAK") {
        if (sub == "ACK") {
            for (std::string_view cap : caps) {
                // A leading '-' acknowledges that a capability was switched off, so "-batch"
                // removes "batch".
                if (!cap.empty() && cap.front() == '-')
                    enabled_.erase(std::string(CapName(cap.substr(1))));
                else if (!cap.empty())
                    enabled_.emplace(CapName(cap));
            }
        }
        // Only the last line of a reply counts as the answer to a request. A NAK counts too: it
        // enables nothing, but negotiation must still go on. With two requests open, the first
        // answer leaves 1 and only the second calls AfterAcks. An answer that arrives after kDone
        // just updates enabled_.
        if (!more && pendingRequests_ > 0 && --pendingRequests_ == 0 &&
            state_ == State::kRequesting)
            AfterAcks();
    } else if (sub == "NEW") {
        std::vector<std::string> offered;
        for (std::string_view cap : caps) {
            const std::string name(CapName(cap));
            const size_t equals = cap.find('=');
            values_[name] = equals == std::string_view::npos ? std::string()
                                                             : std::string(cap.substr(equals + 1));
            // Logging in happens at registration only.
            if (name != "sasl" || state_ != State::kDone) offered.push_back(name);
        }
        if (state_ == State::kListing) return;  // the list is still coming
        std::vector<std::string> wanted;
        for (const std::string& cap : offered) {
            for (std::string_view want : Wanted())
                if (cap == want && !IsEnabled(cap)) wanted.push_back(cap);
        }
        if (!wanted.empty()) Request(wanted);
    } else if (sub == "DEL") {
        for (std::string_view cap : caps) {
            enabled_.erase(std::string(CapName(cap)));
            values_.erase(std::string(CapName(cap)));
        }
    }
    // LIST and anything unknown: nothing to show.
}

// Asks for what is both wanted and offered. The break keeps a capability the server listed twice
// from being requested twice.
void CapNegotiation::RequestWanted(const std::vector<std::string>& offered) {
    std::vector<std::string> request;
    for (std::string_view want : Wanted()) {
        if (want == "sasl" && !WantsSasl()) continue;
        for (const std::string& cap : offered) {
            if (cap == want) {
                request.emplace_back(want);
                break;
            }
        }
    }
    // With no request sent no ACK will come, so the next step has to be taken here or registration
    // would stall.
    if (request.empty()) {
        AfterAcks();
        return;
    }
    state_ = State::kRequesting;
    Request(request);
}

void CapNegotiation::Request(const std::vector<std::string>& caps) {
    // Far within a line: the whole list is some 180 bytes.
    std::string text;
    for (const std::string& cap : caps) {
        if (!text.empty()) text += ' ';
        text += cap;
    }
    // Each request is counted before its answer can arrive; OnCap counts it down again.
    ++pendingRequests_;
    lines_.AddWord("CAP");
    lines_.AddWord("REQ");
    lines_.AddTrailing(text);
    lines_.SendLine();
}

// If a login is wanted, CAP END is held back until it has succeeded or the user agrees to go on
// without it.
void CapNegotiation::AfterAcks() {
    if (WantsSasl()) {
        StartSasl();
        return;
    }
    End();
}

// ---- SASL -----------------------------------------------------------------------

void CapNegotiation::StartSasl() {
    // Tests what was acknowledged, not what was listed, so a refused request ends here as well.
    if (!IsEnabled("sasl")) {
        SaslFailed(SaslText::kNotOffered);
        return;
    }
    if (sasl_.mechanism == SaslMechanism::kPlain && !tls_ && !sasl_.plainWithoutTls) {
        SaslFailed(SaslText::kPlainWithoutTls);
        return;
    }
    // EXTERNAL proves the identity by the client certificate shown in the TLS handshake, so it
    // needs both TLS and a certificate file.
    if (sasl_.mechanism == SaslMechanism::kExternal && (!tls_ || sasl_.certFile.empty())) {
        SaslFailed(SaslText::kNoCertificate);
        return;
    }
    state_ = State::kAuthenticating;
    Send({"AUTHENTICATE", SaslMechanismName(sasl_.mechanism)});
}

void CapNegotiation::OnAuthenticate(const CIrcMsg& msg) {
    // The state is set only after StartSasl's checks have passed, so an unrequested AUTHENTICATE
    // does not draw out the account and password.
    if (state_ != State::kAuthenticating) return;
    std::string_view challenge = msg.trailing.empty() ? std::string_view(msg.params) : msg.trailing;
    while (!challenge.empty() && challenge.back() == ' ') challenge.remove_suffix(1);
    // Both mechanisms begin with an empty challenge and have nothing more.
    if (challenge == "+") SendResponse();
}

void CapNegotiation::SendResponse() {
    std::string payload;
    if (sasl_.mechanism == SaslMechanism::kPlain) {
        // authzid NUL authcid NUL password, in UTF-8.
        const std::string account = SjisToUtf8(sasl_.account);
        payload = account;
        // Appended as a char, because the literal "\0" would count as an empty string and the
        // separator would be lost.
        payload += '\0';
        payload += account;
        payload += '\0';
        payload += SjisToUtf8(sasl_.password);
    }
    // EXTERNAL: an empty authorization identity, the certificate's own.
    const std::string encoded = Base64(payload);
    // An encoded length of kChunk + 8 goes out as a full piece and one of 8, which ends the
    // response by being short. A length of exactly kChunk needs the extra "+" below, and so does
    // EXTERNAL's empty payload, for which this loop sends nothing.
    for (size_t at = 0; at < encoded.size(); at += kChunk)
        Send({"AUTHENTICATE", std::string_view(encoded).substr(at, kChunk)});
    // A last piece of exactly a chunk, or nothing at all, is ended by "+".
    if (encoded.size() % kChunk == 0) Send({"AUTHENTICATE", "+"});
}

void CapNegotiation::SaslDone() {
    loggedIn_ = true;
    End();
}

void CapNegotiation::SaslFailed(std::string_view why) {
    Print(LineKind::kError, why);
    // The error is shown each time, but a second failure while the question is open does not ask
    // again.
    if (asking_ || !WantsSasl()) return;
    asking_ = true;
    // Further AUTHENTICATE lines are now ignored, while the state is still short of kDone so that
    // End can send CAP END after a yes.
    if (state_ == State::kAuthenticating) state_ = State::kRequesting;
    // why must begin with SaslText::kPrefix, which is cut off here; substr throws if the text is
    // shorter than the prefix.
    const std::string question =
        Concat({"Logging in to ", server_, " with SASL did not succeed:\n",
                why.substr(SaslText::kPrefix.size()), "\n\nGo on without logging in?"});
    if (!host_.ask) {
        // Nobody to ask: not logged in means not connected.
        asking_ = false;
        if (host_.quit) host_.quit();
        return;
    }
    host_.ask(question, [this, serial = serial_](bool yes) {
        if (serial != serial_) return;
        asking_ = false;
        if (!yes) {
            if (host_.quit) host_.quit();
            return;
        }
        // For a server held up by the negotiation this sends the CAP END that lets registration
        // finish; after WithoutCap it does nothing.
        End();
        // Resumes only if WithoutCap had put registration's follow-up on hold; the exchange clears
        // the flag so this happens once.
        if (std::exchange(registeredMeanwhile_, false) && host_.resume) host_.resume();
    });
}

void CapNegotiation::WithoutCap() {
    state_ = State::kDone;
    // The server registers on NICK and USER alone: what registration
    // completes waits for the answer.
    if (WantsSasl() && !loggedIn_) {
        // Set before SaslFailed, since the answer's callback reads it and could run within that
        // call.
        registeredMeanwhile_ = true;
        SaslFailed(SaslText::kNotOffered);
    }
}

// ---- numeric replies ----------------------------------------------------------

void CapNegotiation::OnNumeric(int code, const CIrcMsg& msg) {
    size_t pos = 0;
    NextWordView(msg.params, pos);  // the nick
    // The parameter after the nick: the rejected command in a 421, the mechanism list in a 908.
    const std::string_view second = NextWordView(msg.params, pos);
    switch (code) {
        case 1:
            // Registered: a server that ignored CAP altogether.
            if (negotiating()) WithoutCap();
            break;
        case 421:
        case 451:
            // "CAP: unknown command" (or "register first") from a server
            // without capabilities: it registers on NICK and USER.
            if (EqualsNoCase(second, "CAP") && state_ != State::kIdle) {
                if (state_ == State::kListing) WithoutCap();
                return;
            }
            break;
        case 900:
        case 901:
            // Logged in as / out of an account: the server's own words.
            Print(LineKind::kStatus, Concat({SaslText::kPrefix, msg.trailing}));
            return;
        case 903:
            Print(LineKind::kStatus, SaslText::kSucceeded);
            SaslDone();
            return;
        case 907:
            // Logged in already: as good as a success.
            SaslDone();
            return;
        case 908:
            // Only informs; the state is left to the numerics that report success or failure.
            Print(LineKind::kStatus,
                  Concat({SaslText::kPrefix, "the server offers ", second, " (",
                          SaslMechanismName(sasl_.mechanism), " was asked for)."}));
            return;
        case 902:
        case 904:
        case 905:
        case 906: {
            // Indexed by code - 902, so 904 picks the third entry. The empty second one fills the
            // place of 903, which has its own case above.
            static constexpr std::string_view kWhy[] = {
                "the account is not available to this nick (902)", "",
                "the login was refused (904)", "the login message was too long (905)",
                "the login was aborted (906)"};
            std::string why(kWhy[code - 902]);
            if (!msg.trailing.empty()) why += Concat({": ", msg.trailing});
            SaslFailed(Concat({SaslText::kPrefix, why}));
            return;
        }
        default:
            break;
    }
    // Reached by the cases that break, not by those that return: the login numerics are dealt with
    // here and next_ does not see them.
    if (next_) next_->OnNumeric(code, msg);
}
