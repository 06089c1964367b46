/*
 * Turns a channel's mode into text and applies mode text back to a mode. Parsing first sorts the
 * words into letters and arguments, then walks the letters once while a shared cursor hands out
 * the arguments in order. The server's feature table decides whether a letter takes an argument,
 * so the cursor stays in step even for letters that change nothing here. The given mode is edited
 * in place, so several texts can be applied one after another.
 */
#include "settings/channel_mode.h"

#include <vector>

#include "core/text.h"
#include "settings/data_file.h"

std::string ChannelModeText(const ChannelMode& mode) {
    std::string text = "+";
    const std::pair<bool, char> flags[] = {
        {mode.privateChannel, 'p'},
        {mode.secret, 's'},
        {mode.inviteOnly, 'i'},
        {mode.topicByOpOnly, 't'},
        {mode.noOutsideMessages, 'n'},
        {mode.moderated, 'm'},
        {mode.anonymous, 'a'},
        {mode.quiet, 'q'},
        {mode.reop, 'r'},
    };
    for (const auto& [set, letter] : flags) {
        if (set) text += letter;
    }
    if (mode.limit != 0) text += 'l';
    if (!mode.key.empty()) text += 'k';
    if (text.size() == 1) return {};
    // Parameters follow in the order of their letters, because the parser matches them by
    // position: limit 20 and key "abc" give "+lk 20 abc".
    if (mode.limit != 0) text += " " + std::to_string(mode.limit);
    if (!mode.key.empty()) text += " " + mode.key;
    return text;
}

bool SetsNothing(const ChannelMode& mode) {
    return mode == ChannelMode{};
}

void ParseChannelMode(std::string_view text, ChannelMode& mode, const ChannelModeHandlers& handlers,
                      const ServerFeatures& features) {
    size_t pos = text.find_first_not_of(' ');
    if (pos == std::string_view::npos) return;
    std::string letters;
    std::vector<std::string_view> args;
    while (pos < text.size()) {
        std::string_view word = NextWordView(text, pos);
        // Sign words are joined before any argument is handed out: "+l 20 -n" becomes the letters
        // "+l-n" and the one argument "20".
        if (word.front() == '+' || word.front() == '-') {
            letters += word;
        } else {
            args.push_back(word);
        }
    }
    if (letters.size() <= 1 && args.empty()) return;

    size_t nextArg = 0;
    // Running out of arguments gives an empty string, which the users of this lambda take as
    // nothing to apply.
    auto takeArg = [&]() -> std::string {
        return nextArg < args.size() ? std::string(args[nextArg++]) : std::string();
    };
    auto pass = [&](const ChannelModeListHandler& handler, bool plus) {
        // The argument is taken before the handler is looked at, so a handler left unset does not
        // shift the arguments of later letters.
        std::string arg = takeArg();
        if (!arg.empty() && handler) handler(plus, arg);
    };

    bool plus = true;
    for (char c : letters) {
        if (c == '+' || c == '-') {
            plus = c == '+';
            continue;
        }
        switch (features.ParamOf(c)) {
            case ModeParam::kMember: {
                std::string nick = takeArg();
                if (!nick.empty() && handlers.rank) handlers.rank(plus, c, nick);
                continue;
            }
            // A list letter without a handler here must still use up its argument, or the next
            // letter would receive it.
            case ModeParam::kList:
                if (c == 'b')
                    pass(handlers.ban, plus);
                else if (c == 'e')
                    pass(handlers.exception, plus);
                else if (c == 'I')
                    pass(handlers.invitation, plus);
                else
                    takeArg();
                continue;
            case ModeParam::kAlways: {
                std::string arg = takeArg();
                if (c != 'k' || arg.empty()) continue;
                if (plus)
                    mode.key = std::move(arg);
                else
                    mode.key.clear();
                continue;
            }
            case ModeParam::kWhenSet:
                // Taking the limit away uses no argument, so in "-l+k abc" the word "abc" is left
                // for k.
                if (!plus) {
                    if (c == 'l') mode.limit = 0;
                } else if (std::string arg = takeArg(); c == 'l' && !arg.empty()) {
                    mode.limit = LeadingDecimal(arg);
                }
                continue;
            case ModeParam::kNone:
                break;
        }
        // Only letters without a parameter get here; the other kinds have moved on to the next
        // letter.
        switch (c) {
            case 'p':
                mode.privateChannel = plus;
                break;
            case 's':
                mode.secret = plus;
                break;
            case 'i':
                mode.inviteOnly = plus;
                break;
            case 't':
                mode.topicByOpOnly = plus;
                break;
            case 'n':
                mode.noOutsideMessages = plus;
                break;
            case 'm':
                mode.moderated = plus;
                break;
            case 'a':
                mode.anonymous = plus;
                break;
            case 'q':
                mode.quiet = plus;
                break;
            case 'r':
                mode.reop = plus;
                break;
            default:
                break;
        }
    }
}
