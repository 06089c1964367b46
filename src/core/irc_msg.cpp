/*
 * Takes an IRC line apart from left to right: optional tags, optional prefix, command, then
 * parameters. SplitIrcLine fills the record and returns a numeric code, and DeliverIrcMsg uses
 * that code to choose the handler operation; ParseLine joins the two. The record can be reused for
 * the next line, so every field is cleared or replaced before parsing. Tag values are unescaped
 * during the split, while ParseServerTime is a separate step for whoever needs the time.
 */
#include "core/irc_msg.h"

#include "core/text.h"

namespace {
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The decimal value of the leading digits; a run too long for an int
// saturates rather than overflowing.
int NumericCode(std::string_view command) {
    // Fewer than three leading digits is not a numeric: "12" gives 0, "001" gives 1. "000" gives 0
    // too and is therefore delivered as an ordinary message.
    if (command.size() < 3 || !IsDigit(command[0]) || !IsDigit(command[1]) || !IsDigit(command[2]))
        return 0;
    long long value = 0;
    for (char c : command) {
        if (!IsDigit(c)) break;
        value = value * 10 + (c - '0');
        // Checked after each digit, so value never exceeds the int range before the next
        // multiplication and the long long cannot overflow.
        if (value > 0x7FFFFFFF) return 0x7FFFFFFF;
    }
    return int(value);
}

// Exactly count digits at text[pos...], as a number; -1 otherwise.
int Digits(std::string_view text, size_t pos, size_t count) {
    if (pos + count > text.size()) return -1;
    int value = 0;
    for (size_t i = pos; i < pos + count; ++i) {
        if (!IsDigit(text[i])) return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// Days from 1970-01-01 to the date (proleptic Gregorian).
long long DaysFromCivil(int year, int month, int day) {
    // Counts years from March, which puts the leap day last. 1970-01-01 becomes year 1969, era 4,
    // yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 - 719468 is 0. The divisions truncate,
    // so the year must not be negative; ParseServerTime admits none before 1970.
    year -= month <= 2;
    const int era = year / 400;
    const int yoe = year - era * 400;
    const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return (long long)era * 146097 + doe - 719468;
}

bool IsLeap(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}
}  // namespace

std::optional<std::string_view> MsgTags::Find(std::string_view key) const {
    // Searches backwards so that the last duplicate wins, and only below count_, because slots
    // beyond it hold tags of earlier lines. The returned view points into a slot and is good only
    // until the next Parse.
    for (size_t i = count_; i-- > 0;)
        if (slots_[i].key == key) return std::string_view(slots_[i].value);
    return std::nullopt;
}

void MsgTags::Parse(std::string_view text) {
    count_ = 0;
    size_t pos = 0;
    // With <=, an empty text still makes one pass, whose empty key is dropped; after the last tag
    // pos is size + 1, which ends the loop.
    while (pos <= text.size()) {
        size_t end = text.find(';', pos);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view tag = text.substr(pos, end - pos);
        pos = end + 1;
        const size_t equals = tag.find('=');
        const std::string_view key = tag.substr(0, equals);
        if (key.empty()) continue;
        if (count_ == slots_.size()) slots_.emplace_back();
        MsgTag& slot = slots_[count_++];
        slot.key.assign(key);
        // A reused slot still holds an old value, which a tag without "=" would otherwise inherit.
        slot.value.clear();
        if (equals != std::string_view::npos) UnescapeTagValue(tag.substr(equals + 1), slot.value);
    }
}

void UnescapeTagValue(std::string_view escaped, std::string& out) {
    // escaped must not view into out, whose content is discarded here.
    out.clear();
    for (size_t i = 0; i < escaped.size(); ++i) {
        const char c = escaped[i];
        if (c != '\\') {
            out += c;
            continue;
        }
        // Steps onto the escaped character, so an escaped backslash followed by "s" yields a
        // backslash and "s", not a space.
        if (++i == escaped.size()) break;
        switch (escaped[i]) {
            case ':':
                out += ';';
                break;
            case 's':
                out += ' ';
                break;
            case 'r':
                out += '\r';
                break;
            case 'n':
                out += '\n';
                break;
            default:
                out += escaped[i];
                break;
        }
    }
}

std::optional<std::time_t> ParseServerTime(std::string_view text) {
    // YYYY-MM-DDThh:mm:ss, then perhaps "." and digits, then "Z".
    if (text.size() < 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' ||
        text[13] != ':' || text[16] != ':')
        return std::nullopt;
    const int year = Digits(text, 0, 4), month = Digits(text, 5, 2), day = Digits(text, 8, 2);
    const int hour = Digits(text, 11, 2), minute = Digits(text, 14, 2),
              second = Digits(text, 17, 2);
    // Digits reports a malformed field as -1, which each lower bound rejects. Second 60 is let
    // through for leap seconds and counts as the first second of the next minute.
    if (year < 1970 || month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 || minute < 0 ||
        minute > 59 || second < 0 || second > 60)
        return std::nullopt;
    static constexpr int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (day > kMonthDays[month - 1] + (month == 2 && IsLeap(year))) return std::nullopt;
    size_t pos = 19;
    if (text[pos] == '.') {
        const size_t digits = ++pos;
        while (pos < text.size() && IsDigit(text[pos])) ++pos;
        if (pos == digits) return std::nullopt;
    }
    // The length test comes first, so text[pos] is not read when the text ends in the fraction.
    // Nothing may follow the "Z", and the fraction itself is dropped.
    if (pos + 1 != text.size() || text[pos] != 'Z') return std::nullopt;
    const long long seconds =
        DaysFromCivil(year, month, day) * 86400LL + hour * 3600 + minute * 60 + second;
    return std::time_t(seconds);
}

int SplitIrcLine(std::string_view line, CIrcMsg& msg) {
    msg.prefix.clear();
    msg.nick.clear();
    msg.userHost.clear();
    msg.host.clear();
    msg.command.clear();
    msg.params.clear();
    msg.trailing.clear();
    size_t pos = 0;
    while (pos < line.size() && line[pos] == ' ') ++pos;
    if (pos < line.size() && line[pos] == '@') {
        const std::string_view tags = NextWordView(line, ++pos);
        msg.tags.Parse(tags);
    } else {
        msg.tags.Clear();
    }

    if (pos < line.size() && line[pos] == ':') {
        ++pos;
        const std::string_view prefix = NextWordView(line, pos);
        msg.prefix.assign(prefix);
        // "nick!user@host" gives nick "nick", userHost "user@host" and host "host"; a prefix
        // without "!" leaves userHost and host empty.
        const size_t bang = prefix.find('!');
        if (bang == std::string_view::npos) {
            msg.nick.assign(prefix);
        } else {
            msg.nick.assign(prefix.substr(0, bang));
            const std::string_view userHost = prefix.substr(bang + 1);
            msg.userHost.assign(userHost);
            const size_t at = userHost.find('@');
            msg.host.assign(at == std::string_view::npos ? userHost : userHost.substr(at + 1));
        }
    }

    int code = 0;
    if (pos < line.size()) {
        const std::string_view command = NextWordView(line, pos);
        msg.command.assign(command);
        code = NumericCode(command);
    }

    // The first " :" divides the rest: "#a :see: this :too" gives params "#a" and trailing "see:
    // this :too". A colon inside a middle parameter does not split, and a last parameter without a
    // colon stays in params.
    const std::string_view rest = line.substr(pos);
    if (!rest.empty() && rest[0] == ':') {
        msg.trailing.assign(rest.substr(1));
    } else if (const size_t mark = rest.find(" :"); mark != std::string_view::npos) {
        msg.params.assign(rest.substr(0, mark));
        msg.trailing.assign(rest.substr(mark + 2));
    } else {
        msg.params.assign(rest);
    }
    return code;
}

void ParseLine(std::string_view line, IrcMsgHandler& handler) {
    CIrcMsg msg;
    ParseLine(line, handler, msg);
}

// The handler gets a reference to msg itself, so parsing another line into the same record while
// it runs would change the message under it.
void ParseLine(std::string_view line, IrcMsgHandler& handler, CIrcMsg& msg) {
    DeliverIrcMsg(SplitIrcLine(line, msg), msg, handler);
}

void DeliverIrcMsg(int code, const CIrcMsg& msg, IrcMsgHandler& handler) {
    if (code != 0)
        handler.OnNumeric(code, msg);
    else
        handler.DispatchServerMessage(msg);
}
