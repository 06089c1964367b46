/*
 * Takes a WHO reply apart by position, first the parameters and then the trailing text. Each
 * NextWordView call moves a cursor on, so the order of the calls alone decides which word lands in
 * which field. The address is put together before the mask, which is built from it.
 */
#include "frames/nick_who.h"

#include <string_view>

#include "core/text.h"

std::optional<WhoReply> ParseWhoReply(const CIrcMsg& msg, const ServerFeatures& features) {
    const std::string_view params = msg.params;
    size_t pos = 0;
    NextWordView(params, pos);  // the target, normally our own nick
    const std::string_view channel = NextWordView(params, pos);
    const std::string_view user = NextWordView(params, pos);
    const std::string_view host = NextWordView(params, pos);
    const std::string_view server = NextWordView(params, pos);
    const std::string_view nick = NextWordView(params, pos);
    const std::string_view flags = NextWordView(params, pos);
    if (nick.empty()) return std::nullopt;

    const std::string_view text = msg.trailing;
    size_t textPos = 0;
    const std::string_view hops = NextWordView(text, textPos);
    // This word stands between the hop count and the real name. It is read only to move textPos
    // past it, or it would become part of realName.
    if (features.serverIds) NextWordView(text, textPos);

    WhoReply reply;
    reply.channel.assign(channel);
    NickEntry& entry = reply.entry;
    entry.nick.assign(nick);
    entry.address.reserve(user.size() + 1 + host.size());
    entry.address.append(user).append("@").append(host);
    entry.server.assign(server);
    entry.realName.assign(text.substr(textPos));
    // "H" or "G" first, then "*" for an IRC operator, then the marks.
    entry.away = !flags.empty() && flags.front() == 'G';
    entry.ranks = features.RanksOfMarks(flags);
    entry.isOperator =
        features.HoldsOperator(entry.ranks) || flags.find('@') != std::string_view::npos;
    entry.hops = LeadingDecimal(hops);
    entry.mask.reserve(nick.size() + 1 + entry.address.size());
    entry.mask.append(nick).append("!").append(entry.address);
    return reply;
}
