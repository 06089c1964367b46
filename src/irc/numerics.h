// The server's numeric replies: registration, nick fallback and away state
// go to the session; WHOIS, WHO, NAMES, topic, mode and list replies to the
// windows they concern; errors and everything else are shown as lines.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "core/irc_msg.h"
#include "irc/irc_services.h"

struct AppSettings;
class CFrame;
class FrameRegistry;

namespace NumericText {
constexpr std::string_view kCannotOpenFile = "Cannot open file: ";  // "Cannot open file: %s"
constexpr std::string_view kListDone = "Done.";
constexpr std::string_view kListFileName = "listchan.txt";
}  // namespace NumericText

class NumericHandler {
  public:
    static constexpr int32_t kDefaultPort = 6667;

    // Everything given outlives the handler; settings are those in force.
    NumericHandler(FrameRegistry& registry, SessionControl& session, const AppSettings& settings,
                   IrcServices services = {});
    ~NumericHandler();
    NumericHandler(const NumericHandler&) = delete;
    NumericHandler& operator=(const NumericHandler&) = delete;

    void OnNumeric(int code, const CIrcMsg& msg);
    // A command was typed in frame; the server's error replies to it are
    // shown there too (a main frame's or an unregistered frame's: nowhere
    // else).
    void SetCommandOrigin(const CFrame& frame);

    // The connection's registration has ended: a listing in progress is
    // abandoned and its file closed, without a window.
    void EndChannelList();
    bool listingInProgress() const { return listing_; }
    bool listFileOpen() const { return listFile_ != nullptr; }

  private:
    struct FileCloser {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };

    CFrame* Main() const;
    void Error(CFrame* frame, std::string_view text);
    void GenericBelow300(std::string_view rest, std::string_view text);
    void ServerRedirect(const CIrcMsg& msg, std::string_view rest);
    void WatchedNicksOnline(std::string_view text);
    void WhoisUser(int code, std::string_view rest, std::string_view text);
    void WhoReply(const CIrcMsg& msg);
    void ListReply(std::string_view rest, std::string_view text);
    void ListEnd();
    void JoinRefused(int code, std::string_view rest);

    FrameRegistry& registry_;
    SessionControl& session_;
    const AppSettings& settings_;
    IrcServices services_;
    bool listing_ = false;
    std::string commandOrigin_;      // registry key of the last command's frame
    CFrame* errorOrigin_ = nullptr;  // while an error reply is handled
    std::string listPath_;
    std::unique_ptr<std::FILE, FileCloser> listFile_;
};
