// IRCv3 capability negotiation and SASL at registration. It stands in front
// of the program's handler of server lines: CAP, AUTHENTICATE, BATCH and
// the SASL replies are its own, so that none of them is ever shown raw; a
// server that does not know CAP (421, or no answer before 001) registers
// as it always did, without a word. Everything else goes on to the next
// handler unchanged.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/irc_msg.h"
#include "settings/sasl_settings.h"

class LineSender;

namespace SaslText {
constexpr std::string_view kPrefix = "SASL: ";
constexpr std::string_view kNotOffered = "SASL: the server does not offer SASL; not logged in.";
constexpr std::string_view kPlainWithoutTls =
    "SASL: PLAIN would send the password unencrypted, so it was not sent. Use TLS, or allow "
    "PLAIN without TLS for this server on the Server page.";
constexpr std::string_view kNoCertificate =
    "SASL: EXTERNAL needs a client certificate over TLS; choose one for this server on the "
    "Server page.";
constexpr std::string_view kSucceeded = "SASL: logged in.";
}  // namespace SaslText

class CapNegotiation : public IrcMsgHandler {
  public:
    // The capabilities asked for whenever the server offers them.
    static const std::vector<std::string_view>& Wanted();
    // AUTHENTICATE carries at most this much base64 a line.
    static constexpr size_t kChunk = 400;

    struct Host {
        // A line into the main window (a SessionHost kind).
        std::function<void(int kind, std::string_view text)> print;
        // The SASL login the user asked for failed or cannot be made:
        // whether to go on without it. The question must not hold up the
        // connection; answer runs once, later or at once.
        std::function<void(std::string_view question, std::function<void(bool)> answer)> ask;
        // The user said No: leave the server.
        std::function<void()> quit;
        // The user said Yes after the server had already registered us:
        // what registration completes (joins, modes) may go on.
        std::function<void()> resume;
    };

    CapNegotiation(LineSender& lines, Host host);

    void SetNext(IrcMsgHandler* next) { next_ = next; }

    // A new connection: what the last one enabled is forgotten, and
    // "CAP LS 302" goes out. sasl: how this server logs in; tls: whether
    // the connection is encrypted; server: its name for questions.
    void Start(const SaslSettings& sasl, bool tls, std::string server);
    // The connection has ended.
    void Reset();

    // The capabilities the server acknowledged and has not withdrawn.
    const std::set<std::string, std::less<>>& enabled() const { return enabled_; }
    bool IsEnabled(std::string_view cap) const { return enabled_.count(cap) != 0; }
    // Negotiation is still holding registration back (no CAP END yet).
    bool negotiating() const { return state_ != State::kIdle && state_ != State::kDone; }
    // A question about going on without SASL is waiting for its answer.
    bool holdingRegistration() const { return asking_; }
    bool loggedIn() const { return loggedIn_; }

    // IrcMsgHandler
    void OnNumeric(int code, const CIrcMsg& msg) override;
    void DispatchServerMessage(const CIrcMsg& msg) override;

  private:
    enum class State { kIdle, kListing, kRequesting, kAuthenticating, kDone };

    void OnCap(const CIrcMsg& msg);
    void OnAuthenticate(const CIrcMsg& msg);
    // Ends the list and requests what is wanted of it; CAP END when nothing.
    void RequestWanted(const std::vector<std::string>& offered);
    void Request(const std::vector<std::string>& caps);
    void AfterAcks();
    void StartSasl();
    void SendResponse();
    void SaslFailed(std::string_view why);
    void SaslDone();
    void End();
    // The server knows no CAP.
    void WithoutCap();
    bool WantsSasl() const { return sasl_.mechanism != SaslMechanism::kNone; }
    void Send(std::initializer_list<std::string_view> words);
    void Print(int kind, std::string_view text);

    LineSender& lines_;
    Host host_;
    IrcMsgHandler* next_ = nullptr;
    State state_ = State::kIdle;
    SaslSettings sasl_;
    bool tls_ = false;
    std::string server_;
    std::vector<std::string> listed_;                         // LS lines so far
    std::map<std::string, std::string, std::less<>> values_;  // cap=value of LS
    std::set<std::string, std::less<>> enabled_;
    int pendingRequests_ = 0;
    bool asking_ = false;
    bool registeredMeanwhile_ = false;
    bool loggedIn_ = false;
    // Changed by every Start and Reset: an answer for an older connection is void.
    uint64_t serial_ = 0;
};

// base64 of bytes (RFC 4648, with padding).
std::string Base64(std::string_view bytes);
