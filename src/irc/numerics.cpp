/*
 * Turns numeric server replies into calls on the frames, the session and the optional services.
 * OnNumeric splits the parameters into the target and the words after it, and a switch either
 * handles the code itself or passes it to a method below. Replies that a WHOIS window or the nick
 * watch does not take are printed as lines. Two things last between calls: the key of the window
 * where a command was last typed, for repeating errors there, and the state of a channel listing,
 * which runs from its first entry (322) to its end (323).
 */
#include "irc/numerics.h"

#include <initializer_list>
#include <optional>

#include "core/paths.h"
#include "core/text.h"
#include "frames/frame.h"
#include "frames/frame_registry.h"
#include "frames/nick_who.h"
#include "settings/app_settings.h"
#include "settings/listchan.h"
#include "settings/server_list.h"

namespace {

// The words of a reply after its target, taken one by one.
class Words {
  public:
    // Keeps a view of text, not a copy, so the string behind it must outlive this object and the
    // words it hands out.
    explicit Words(std::string_view text) : text_(text) {}
    std::string_view Next() { return NextWordView(text_, pos_); }
    std::string_view Rest() const { return text_.substr(pos_); }

  private:
    std::string_view text_;
    size_t pos_ = 0;
};

std::string ThreeDigits(int code) {
    std::string digits = std::to_string(code);
    if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
    return digits;
}

// The leading decimal digits after pos; nothing without a digit, and
// nothing for a value no port can have.
std::optional<int32_t> PortAt(std::string_view text, size_t pos) {
    // Checking the limit after every digit keeps value small enough that the next multiplication
    // cannot overflow. "6668." gives 6668 and "70000" nothing; "0" passes here and is turned down
    // by ServerRedirect.
    int32_t value = 0;
    size_t i = pos;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > 65535) return std::nullopt;
    }
    if (i == pos) return std::nullopt;
    return value;
}

void Status(CFrame* frame, std::string_view text) {
    if (frame) frame->PrintLine({}, text, LineKind::kStatus, true);
}

void Echo(CFrame* frame, std::string_view text) {
    if (frame) frame->EchoLine({}, text, true);
}

WhoisIntake& NoWhoisWindows() {
    // The base class answers false to every call, so callers need no null test and fall through to
    // printing the line. It has no state, so one shared instance will do.
    static WhoisIntake none;
    return none;
}

NickWatchIntake& NoNickWatch() {
    static NickWatchIntake none;
    return none;
}

}  // namespace

NumericHandler::NumericHandler(FrameRegistry& registry, SessionControl& session,
                               const AppSettings& settings, IrcServices services)
    : registry_(registry), session_(session), settings_(settings), services_(services) {}

NumericHandler::~NumericHandler() = default;

CFrame* NumericHandler::Main() const {
    return registry_.mainFrame();
}

// Only errors bound for the main frame are repeated, and not when the command came from the main
// frame itself, so that no window prints the same line twice. An error for a channel's own frame
// is printed there alone.
void NumericHandler::Error(CFrame* frame, std::string_view text) {
    if (frame) frame->PrintLine({}, text, LineKind::kError, true);
    // An error the server answered a typed command with is shown where the
    // command was typed too: the main window is often minimised.
    if (errorOrigin_ && frame == Main() && errorOrigin_ != frame)
        errorOrigin_->PrintLine({}, text, LineKind::kError, true);
}

void NumericHandler::SetCommandOrigin(const CFrame& frame) {
    // The key is stored instead of the frame's address and looked up again for each error reply,
    // so a frame closed in the meantime leaves no dangling pointer here.
    commandOrigin_ = frame.registryKey();
}

void NumericHandler::OnNumeric(int code, const CIrcMsg& msg) {
    // Error replies (4xx, 5xx) while a command typed in a conversation
    // window is the last one: that window hears of them too.
    errorOrigin_ = code >= 400 && code < 600 && !commandOrigin_.empty()
                       ? registry_.FindRegistered(commandOrigin_)
                       : nullptr;
    // The switch returns from many places; the destructor clears errorOrigin_ on all of them, so
    // that the pointer is not kept past this reply, when its frame may be closed.
    struct Reset {
        CFrame*& origin;
        ~Reset() { origin = nullptr; }
    } reset{errorOrigin_};

    // For the parameters "me #c +nt" target is "me" and rest is "#c +nt"; words then walks rest,
    // while rest itself stays whole for the replies that print it in one piece.
    Words params(msg.params);
    const std::string_view target = params.Next();
    const std::string_view rest = params.Rest();
    const std::string_view text = msg.trailing;
    WhoisIntake& whois = services_.whois ? *services_.whois : NoWhoisWindows();
    Words words(rest);

    switch (code) {
        case 1:
            session_.OnWelcome();
            GenericBelow300(rest, text);
            return;
        case 42:
            session_.features().serverIds = true;
            GenericBelow300(rest, text);
            return;
        case 5:
            // Today's servers list their features as words before the
            // text; the old form sends a client elsewhere in the text alone.
            if (rest.empty()) {
                ServerRedirect(msg, rest);
            } else {
                session_.features().ApplyTokens(rest);
                // Names already filed (a talk window opened before) follow
                // the server's case mapping from now on.
                registry_.RekeyAll();
                GenericBelow300(rest, text);
            }
            return;
        case 221:
            if (CFrame* main = Main()) main->ShowUserMode(target, rest);
            return;
        case 301: {
            // The line goes to the frame found for the nick, unlike the other WHOIS lines, which
            // are printed in the main frame.
            const std::string_view nick = words.Next();
            if (!whois.WhoisAway(nick, text))
                Echo(registry_.FindFrame(nick), Concat({nick, " is away: ", text}));
            return;
        }
        case 303:
            WatchedNicksOnline(text);
            return;
        case 305:
            session_.OnAwayReply(false);
            return;
        case 306:
            session_.OnAwayReply(true);
            return;
        case 311:
        case 314:
            WhoisUser(code, rest, text);
            return;
        case 312: {
            const std::string_view nick = words.Next();
            const std::string_view server = words.Next();
            if (!whois.WhoisServer(nick, server, text))
                Echo(Main(), Concat({nick, " is on server ", server, " (", text, ")"}));
            return;
        }
        case 313: {
            const std::string_view nick = words.Next();
            if (!whois.WhoisOperator(nick, text)) Echo(Main(), Concat({nick, " ", text}));
            return;
        }
        case 315: {
            if (CFrame* frame = registry_.FindFrame(words.Next())) frame->OnEndOfWho();
            return;
        }
        case 317: {
            const std::string_view nick = words.Next();
            const std::string_view seconds = words.Next();
            if (!whois.WhoisIdle(nick, seconds, text))
                Echo(Main(), Concat({nick, " is ", seconds, " ", text}));
            return;
        }
        case 319: {
            const std::string_view nick = words.Next();
            if (!whois.WhoisChannels(nick, text))
                Echo(Main(), Concat({nick, " is on channels: ", text}));
            return;
        }
        case 322:
            ListReply(rest, text);
            return;
        case 323:
            ListEnd();
            return;
        case 324: {
            const std::string_view channel = words.Next();
            if (CFrame* frame = registry_.FindFrame(channel))
                frame->OnChannelMode(msg, channel, words.Rest());
            return;
        }
        case 331: {
            const std::string_view channel = words.Next();
            if (CFrame* frame = registry_.FindFrame(channel)) frame->OnNoTopic(channel);
            return;
        }
        case 332: {
            const std::string_view channel = words.Next();
            if (CFrame* frame = registry_.FindFrame(channel)) frame->OnTopicReply(channel, text);
            return;
        }
        case 341: {
            const std::string_view nick = words.Next();
            const std::string_view channel = words.Next();
            Status(registry_.FindFrame(channel), Concat({"$ Inviting ", nick, " to ", channel}));
            return;
        }
        case 346:
        case 348:
        case 367: {
            const std::string_view channel = words.Next();
            const std::string_view mask = words.Next();
            CFrame* frame = registry_.FindFrame(channel);
            if (!frame) return;
            if (code == 346)
                frame->AddInviteEntry(channel, mask);
            else if (code == 348)
                frame->AddExceptionEntry(channel, mask);
            else
                frame->AddBanEntry(channel, mask);
            return;
        }
        case 352:
            WhoReply(msg);
            return;
        case 353: {
            words.Next();  // the channel's type
            std::string_view channel = words.Next();
            // For "@ = #c" the word after the type is "=" and the channel follows it; for "= #c"
            // the channel has been read already.
            if (channel == "=") channel = words.Next();
            if (CFrame* frame = registry_.FindFrame(channel)) frame->OnNames(channel, text);
            return;
        }
        case 366: {
            const std::string_view channel = words.Next();
            if (CFrame* frame = registry_.FindRegistered(channel)) frame->OnEndOfNames(channel);
            return;
        }
        case 364: {
            const std::string_view mask = words.Next();
            const std::string_view server = words.Next();
            Status(Main(), Concat({mask, " ", server, " :", text, "\n"}));
            return;
        }
        case 365: {
            const std::string_view mask = words.Next();
            Status(Main(), Concat({mask, " :", text, "\n"}));
            return;
        }
        case 372:
        case 375:
        case 377:
            if (CFrame* main = Main()) main->ShowMessage({}, text);
            return;
        // 376 ends the message of the day and 422 says there is none; either completes the
        // registration. A MOTD asked for later brings 376 again, which the test lets pass without
        // effect.
        case 376:
        case 422:
            if (!session_.registered()) session_.OnRegistered();
            return;
        case 401: {
            const std::string_view nick = words.Next();
            Error(registry_.FindFrame(nick), Concat({"*", nick, ": ", text}));
            return;
        }
        case 403:
            Error(Main(), Concat({"*", words.Next(), ": ", text}));
            return;
        case 421:
            Error(Main(), Concat({rest, ": ", text}));
            return;
        case 432: {
            std::string_view nick = words.Next();
            // When the reply leaves out the target, the refused nick itself is the first word, so
            // it has landed in target and rest is empty.
            if (nick.empty()) nick = target;
            Error(Main(), Concat({"Erroneus nickname: ", nick}));
            // The nick in use was refused as a new one: keep it, ask nothing.
            if (!session_.features().SameName(target, session_.nick())) session_.AskNick();
            return;
        }
        case 433:
            Error(Main(), Concat({rest, ", ", text}));
            session_.TryNextNick();
            return;
        case 437: {
            const std::string_view name = words.Next();
            Error(Main(), Concat({name, ", ", text}));
            if (!session_.features().SameName(name, session_.nick())) session_.TryNextNick();
            return;
        }
        case 443: {
            const std::string_view nick = words.Next();
            const std::string_view channel = words.Next();
            Error(registry_.FindFrame(channel),
                  Concat({"$ ", nick, " is already on channel ", channel}));
            return;
        }
        case 471:
        case 473:
        case 474:
        case 475:
            JoinRefused(code, rest);
            return;
        case 482:
            Error(registry_.FindFrame(words.Next()), text);
            return;
        // These end a list or add details that are not shown, such as a channel's creation time in
        // 329. They are named here so that the default branch does not print them as lines.
        case 318:
        case 321:
        case 329:
        case 333:
        case 347:
        case 349:
        case 368:
        case 369:
            return;
        default:
            break;
    }

    if (code < 300) {
        GenericBelow300(rest, text);
        return;
    }
    CFrame* main = Main();
    if (!main) return;
    if (!msg.userHost.empty()) {
        main->ShowRawLine();
    } else {
        // 404 with rest "#c" and text "No" becomes "404 #c :No". The main frame gets it as a
        // message, not through Error, so the copy for the command's window is made here.
        const std::string line = Concat({ThreeDigits(code), " ", rest, " :", text});
        main->ShowMessage({}, line);
        if (errorOrigin_ && errorOrigin_ != main)
            errorOrigin_->PrintLine({}, line, LineKind::kError, true);
    }
}

void NumericHandler::GenericBelow300(std::string_view rest, std::string_view text) {
    CFrame* main = Main();
    if (!main) return;
    // rest holds what the server put before the text: 252 with rest "5" and text "operators
    // online" reads "5 operators online".
    if (rest.empty())
        main->ShowMessage({}, text);
    else
        main->ShowMessage({}, Concat({rest, " ", text}));
}

// An old-style 005 that sends the client elsewhere: "Try server <host>,
// port <n>". The feature lists of today's servers never say "server ".
void NumericHandler::ServerRedirect(const CIrcMsg& msg, std::string_view rest) {
    // For "Try server abc, port 6668" at is 4, the host runs from 11 to the comma at 14, and the
    // port's digits start at 21. A host with no comma or space after it runs to the end of the
    // text.
    const std::string_view text = msg.trailing;
    constexpr std::string_view kServer = "server ";
    constexpr std::string_view kPort = "port ";
    const size_t at = text.find(kServer);
    // Not found is carried on as npos; adding 7 to it would wrap round to 6 and cut a host out of
    // unrelated text.
    const size_t hostStart = at == std::string_view::npos ? at : at + kServer.size();
    const size_t hostEnd =
        hostStart == std::string_view::npos ? hostStart : text.find_first_of(", ", hostStart);
    const std::string_view host = hostStart == std::string_view::npos
                                      ? std::string_view()
                                      : text.substr(hostStart, hostEnd - hostStart);
    // Without a host there is nowhere to go: leaving would only end the
    // connection, with no server left to come back to.
    if (host.empty()) {
        GenericBelow300(rest, text);
        return;
    }
    int32_t port = kDefaultPort;
    const size_t after = hostStart + host.size();
    // The search starts behind the host so that a host name ending in "port" is not taken for the
    // keyword.
    const size_t portAt = text.find(kPort, after);
    if (portAt != std::string_view::npos) {
        const std::optional<int32_t> value = PortAt(text, portAt + kPort.size());
        // A missing, zero or oversized port leaves the default in place.
        if (value && *value >= 1) port = *value;
    }
    if (CFrame* main = Main()) main->ShowMessage({}, text);
    session_.ChangeServer(std::string(host), port, std::string());
}

void NumericHandler::WatchedNicksOnline(std::string_view text) {
    NickWatchIntake& watch = services_.nickWatch ? *services_.nickWatch : NoNickWatch();
    const bool popup = settings_.IsOn.Popup != 0;
    Words words(text);
    while (!words.Rest().empty()) {
        const std::string_view nick = words.Next();
        // MarkOnline comes before the popup test because it also renews the expiry of a nick
        // already known as on-line; false then only means that there is nothing new to report.
        if (nick.empty() || !watch.MarkOnline(nick)) continue;
        if (popup && watch.ShowOnline(nick)) continue;
        Status(Main(), Concat({"Found Nick: ", nick}));
    }
}

void NumericHandler::WhoisUser(int code, std::string_view rest, std::string_view text) {
    Words words(rest);
    const std::string_view nick = words.Next();
    const std::string_view user = words.Next();
    const std::string_view host = words.Next();
    // While the reply to the automatic WHOIS is awaited, a 311 for the own nick only supplies the
    // local host and opens no window. Clearing the flag makes a later WHOIS of the own nick an
    // ordinary one; 314 never ends the wait.
    if (code == 311 && session_.awaitingSelfWhois() &&
        session_.features().SameName(nick, session_.nick())) {
        session_.SetAwaitingSelfWhois(false);
        if (CFrame* main = Main()) main->SetLocalHost(host);
        return;
    }
    WhoisIntake& whois = services_.whois ? *services_.whois : NoWhoisWindows();
    if (whois.WhoisUser(nick, user, host, text)) return;
    const std::string_view verb = code == 311 ? " is " : " was ";
    Echo(Main(), Concat({nick, verb, user, "@", host, " (", text, ")"}));
}

void NumericHandler::WhoReply(const CIrcMsg& msg) {
    // The leading :: names the parsed reply's type, which this method's own name hides inside the
    // class. A reply that cannot be parsed is dropped.
    const std::optional<::WhoReply> reply = ParseWhoReply(msg, session_.features());
    if (!reply) return;
    registry_.WhoReply(reply->channel, reply->entry);
    if (services_.servers && settings_.Options.ServerCollection != 0)
        services_.servers->AddCollectedServer(reply->entry.server);
}

void NumericHandler::ListReply(std::string_view rest, std::string_view text) {
    if (!rest.empty() && rest.front() == '*') return;  // a hidden channel
    // Both are clear only at the start of a listing. If the file cannot be opened, listing_ alone
    // stays set, so the error is printed once and the whole listing goes to the main frame.
    if (!listing_ && !listFile_) {
        listing_ = true;
        // Without a window to show it, the listing is shown as it comes.
        if (services_.channelList) {
            listPath_ = ProgramFilePath(NumericText::kListFileName);
            // "w+b" empties the file left by an earlier listing, and binary mode writes the bytes
            // unchanged.
            listFile_.reset(std::fopen(NativePath(listPath_).c_str(), "w+b"));
            if (!listFile_) Error(Main(), Concat({NumericText::kCannotOpenFile, listPath_}));
        }
    }
    Words words(rest);
    const std::string_view channel = words.Next();
    const std::string_view users = words.Next();
    if (listFile_) {
        const std::string line = ListChanLine(channel, users, text);
        std::fwrite(line.data(), 1, line.size(), listFile_.get());
    } else {
        Status(Main(), Concat({channel, " ", users, " ", text}));
    }
}

void NumericHandler::ListEnd() {
    listing_ = false;
    Status(Main(), NumericText::kListDone);
    if (!listFile_) return;
    // The window opens the file by its path, so lines still in the stream's buffer must be written
    // out first, or the end of the listing could be missing. The file is closed only after the
    // window has read it.
    std::fflush(listFile_.get());
    if (services_.channelList) services_.channelList->OpenChannelListWindow(listPath_);
    listFile_.reset();
}

// Drops a listing without the closing line or the window. Were the file left open, ListReply would
// add the next listing to it instead of starting afresh.
void NumericHandler::EndChannelList() {
    listing_ = false;
    listFile_.reset();
}

void NumericHandler::JoinRefused(int code, std::string_view rest) {
    Words words(rest);
    const std::string_view channel = words.Next();
    // 475 falls to the last branch, as OnNumeric passes only the four codes. 473 for "#c" gives
    // "Cannot join #c (Invite-Only).".
    const std::string_view reason = code == 471   ? "Full"
                                    : code == 473 ? "Invite-Only"
                                    : code == 474 ? "Banned"
                                                  : "Keyword";
    // "Cannot join %s (%s)."
    const std::string text = Concat({"Cannot join ", channel, " (", reason, ")."});
    Error(registry_.FindFrame(channel), text);
    if (services_.notice) services_.notice->ShowNotice(text);
}
