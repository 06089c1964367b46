// What one nick's WHOIS (or WHOWAS) replies said, as its window shows them,
// and what the window's buttons make of it. All texts are Shift-JIS, as the
// replies gave them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/server_features.h"

// "%d day " (from one day on) and then "%02d:%02d:%02d".
std::string FormatIdleDuration(uint64_t seconds);
// The leading decimal digits of a reply's seconds word; saturates instead of
// overflowing. Anything else (a sign, letters, nothing) counts as 0: a
// malformed reply still shows a duration and its own text.
uint64_t ParseIdleSeconds(std::string_view text);

struct WhoisRecord {
    std::string nick;
    std::string address;  // user@host
    std::string realName;
    // As the drop-down list shows them: sorted, letter case folded.
    std::vector<std::string> channels;
    // The first channel word of the latest 319, wherever it sorted; empty:
    // nothing selected.
    std::string selectedChannel;
    std::string server;
    std::string serverInfo;
    std::string away;
    std::string idle;
    std::string moreInfo;
    bool serverReplied = false;

    // 311 / 314. Only these three fields: the others keep what earlier
    // replies put there.
    void SetUser(std::string_view nick, std::string_view user, std::string_view host,
                 std::string_view realName);
    // 312
    void SetServer(std::string_view server, std::string_view info);
    // 301
    void SetAway(std::string_view text) { away = text; }
    // 313
    void SetOperator(std::string_view text) { moreInfo = text; }
    // 317: the duration, " / ", the seconds as sent, " " and the text.
    void SetIdle(std::string_view secondsText, std::string_view text);
    // 319: replaces the list with the text's space-separated words.
    void SetChannels(std::string_view text);

    // "Join" is offered once a channel list has something to join.
    bool canJoin() const { return !selectedChannel.empty(); }
    // "Use" is offered once a server reply named a server.
    bool canUseServer() const { return serverReplied && !server.empty(); }

    // The selected channel without the marks of the member's ranks the
    // server announced ("&#interop" -> "#interop" where & is a mark;
    // "&local" stays whole where & is a channel type); nullopt when nothing
    // is selected or no channel name remains.
    std::optional<std::string> JoinChannel(const ServerFeatures& features) const;
    // The ignore dialog's mask: "*!user@host", or "nick!*" without an address.
    std::string IgnorePreset() const;
    // The clipboard's text: two CR LF lines, then one each for away, idle and
    // operator information that is there.
    std::string CopyText() const;
};
