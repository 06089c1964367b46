/*
 * Gathers the replies about one nick into a plain record and derives from it what the user reads,
 * joins, ignores or copies. Each setter overwrites its own fields, so replies may arrive in any
 * order and a repeated one replaces its earlier values. Idle text is formatted when its reply
 * arrives, whereas the join target, ignore mask and clipboard text are worked out from the fields
 * on demand.
 */
#include "client/whois_record.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "core/text.h"

std::string FormatIdleDuration(uint64_t seconds) {
    char buf[64];
    // The modulo steps peel off whole days, hours and minutes: 93784 gives 1 day, then 02:03:04.
    const uint64_t days = seconds / 86400;
    const unsigned h = unsigned(seconds / 3600 % 24);
    const unsigned m = unsigned(seconds / 60 % 60);
    const unsigned s = unsigned(seconds % 60);
    if (days > 0)
        std::snprintf(buf, sizeof buf, "%llu day %02u:%02u:%02u",
                      static_cast<unsigned long long>(days), h, m, s);
    else
        std::snprintf(buf, sizeof buf, "%02u:%02u:%02u", h, m, s);
    return buf;
}

uint64_t ParseIdleSeconds(std::string_view text) {
    constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        const unsigned digit = unsigned(c - '0');
        // Tested before multiplying, since the unsigned product would wrap: 18446744073709551615
        // still fits, but a last digit of 6 returns kMax.
        if (value > (kMax - digit) / 10) return kMax;
        value = value * 10 + digit;
    }
    return value;
}

void WhoisRecord::SetUser(std::string_view n, std::string_view user, std::string_view host,
                          std::string_view real) {
    nick = n;
    address = Concat({user, "@", host});
    realName = real;
}

void WhoisRecord::SetServer(std::string_view s, std::string_view info) {
    server = s;
    serverInfo = info;
    serverReplied = true;
}

void WhoisRecord::SetIdle(std::string_view secondsText, std::string_view text) {
    idle =
        Concat({FormatIdleDuration(ParseIdleSeconds(secondsText)), " / ", secondsText, " ", text});
}

void WhoisRecord::SetChannels(std::string_view text) {
    channels.clear();
    selectedChannel.clear();
    size_t pos = 0;
    while (pos < text.size()) {
        const std::string_view word = NextWordView(text, pos);
        if (word.empty()) continue;  // leading spaces: NextWordView has moved past them
        // Taken in reply order, before the sort below moves the words.
        if (selectedChannel.empty()) selectedChannel = word;
        channels.emplace_back(word);
    }
    // The list sorts as a sorted drop-down list does: letter case aside.
    std::stable_sort(channels.begin(), channels.end(),
                     [](const std::string& a, const std::string& b) {
                         // Words that differ only in case compare equal, and the stable sort keeps
                         // them in reply order.
                         return AsciiLowerCopy(a) < AsciiLowerCopy(b);
                     });
}

std::optional<std::string> WhoisRecord::JoinChannel(const ServerFeatures& features) const {
    const std::string_view channel = features.ChannelOfWord(selectedChannel);
    // A word made up of rank marks alone has no name behind them to join.
    if (channel.empty() || features.MarksLength(channel) == channel.size()) return std::nullopt;
    return std::string(channel);
}

std::string WhoisRecord::IgnorePreset() const {
    // "@" alone is the address of a reply that named neither user nor host:
    // a mask of it would match nobody.
    if (address.empty() || address == "@") return Concat({nick, "!*"});
    return Concat({"*!", address});
}

std::string WhoisRecord::CopyText() const {
    // These two lines appear even when their fields are empty; only the later ones are
    // conditional.
    std::string text = Concat(
        {nick, " (", realName, ") ", address, "\r\nServer: ", server, " (", serverInfo, ")\r\n"});
    if (!away.empty()) text += Concat({"Away: ", away, "\r\n"});
    if (!idle.empty()) text += Concat({"Idle: ", idle, "\r\n"});
    if (!moreInfo.empty()) text += Concat({"Info: ", moreInfo, "\r\n"});
    return text;
}
