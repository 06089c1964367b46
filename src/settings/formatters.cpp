/*
 * Turns a format text into output in one pass from left to right, copying plain characters and
 * replacing conversions as they are met. The attempt number goes through Expand and a callback,
 * the nick prefix through a validity check and then a second scan with the same
 * ScanNickConversion, and the time through AppendTimeField, letter by letter. A callback or field
 * helper that returns false has written nothing, so its caller can copy the conversion as text.
 * Nothing is kept between calls.
 */
#include "settings/formatters.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace {

// Writes the sign, then the padding, then the digits, and counts the sign in the width: -5 with
// width 3 and pad '0' gives "-05". The width is a minimum, so a longer number is written whole.
void AppendNumber(std::string& out, long long value, int width, char pad) {
    std::array<char, 24> digits{};
    const bool negative = value < 0;
    // Magnitude as unsigned, so the smallest long long has one too.
    unsigned long long magnitude = negative ? 0ULL - static_cast<unsigned long long>(value)
                                            : static_cast<unsigned long long>(value);
    auto [end, ec] = std::to_chars(digits.data(), digits.data() + digits.size(), magnitude);
    (void)ec;  // 24 bytes hold any 64-bit number
    const int length = static_cast<int>(end - digits.data());
    if (negative) out += '-';
    for (int i = length + (negative ? 1 : 0); i < width; ++i) out += pad;
    out.append(digits.data(), end);
}

// The scan shared by the nick formatters: calls onConversion(letter) for
// every "%" followed by a character other than "%" and returns false from it
// to have the pair copied literally.
template <typename OnConversion>
std::string Expand(std::string_view format, OnConversion onConversion) {
    std::string out;
    out.reserve(format.size());
    for (size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (c != '%' || i + 1 == format.size()) {
            out += c;
            continue;
        }
        // Moving i onto the second character consumes the pair, so in "%%d" the second "%" cannot
        // start a conversion and the result is "%d".
        const char next = format[++i];
        if (next == '%') {
            out += '%';
        } else if (!onConversion(out, next)) {
            out += '%';
            out += next;
        }
    }
    return out;
}

// Steps in pairs as Expand does, so that it counts what Expand would replace: "%%d" holds none.
// The bound i + 1 leaves out a lone "%" at the end.
int CountConversions(std::string_view format, char letter) {
    int count = 0;
    for (size_t i = 0; i + 1 < format.size(); ++i) {
        if (format[i] != '%') continue;
        ++i;
        if (format[i] == letter) ++count;
    }
    return count;
}

constexpr std::array<std::string_view, 7> kDaysShort = {"Sun", "Mon", "Tue", "Wed",
                                                        "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 7> kDaysFull = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                       "Thursday", "Friday", "Saturday"};
constexpr std::array<std::string_view, 12> kMonthsShort = {
    "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::array<std::string_view, 12> kMonthsFull = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};

// The index comes straight from a std::tm field, which may hold any int, so both ends are checked
// before the table is read.
template <size_t N>
std::string_view NameOf(const std::array<std::string_view, N>& names, int index) {
    if (index < 0 || static_cast<size_t>(index) >= N) return "?";
    return names[static_cast<size_t>(index)];
}

// One conversion letter of FormatTime; false for a letter it does not take.
// noPad: the "#" or "-" flag was given.
bool AppendTimeField(std::string& out, char letter, const std::tm& t, bool noPad) {
    // Width 0 is how the flag takes effect, whichever pad the letter asked for. Day 5 gives "05"
    // for 'd' and " 5" for 'e', but "5" for both with the flag.
    auto number = [&](long long value, int width, char pad = '0') {
        AppendNumber(out, value, noPad ? 0 : width, pad);
    };
    // Widened before the addition, since a tm_year near the top of int would overflow when 1900 is
    // added.
    const long long year = static_cast<long long>(t.tm_year) + 1900;
    switch (letter) {
        case 'a':
            out += NameOf(kDaysShort, t.tm_wday);
            break;
        case 'A':
            out += NameOf(kDaysFull, t.tm_wday);
            break;
        case 'b':
        case 'h':
            out += NameOf(kMonthsShort, t.tm_mon);
            break;
        case 'B':
            out += NameOf(kMonthsFull, t.tm_mon);
            break;
        case 'd':
            number(t.tm_mday, 2);
            break;
        case 'e':
            number(t.tm_mday, 2, ' ');
            break;
        case 'H':
            number(t.tm_hour, 2);
            break;
        case 'I': {
            // The second remainder brings a negative hour into 0..11, as % keeps the sign of its
            // left side: -1 gives 11. Hours 0 and 12 both give 0 here and are written as 12.
            const int h = ((t.tm_hour % 12) + 12) % 12;
            number(h == 0 ? 12 : h, 2);
            break;
        }
        case 'j':
            number(static_cast<long long>(t.tm_yday) + 1, 3);
            break;
        case 'm':
            number(static_cast<long long>(t.tm_mon) + 1, 2);
            break;
        case 'M':
            number(t.tm_min, 2);
            break;
        case 'S':
            number(t.tm_sec, 2);
            break;
        case 'p':
            out += t.tm_hour >= 12 ? "PM" : "AM";
            break;
        case 'u':
            number(t.tm_wday == 0 ? 7 : t.tm_wday, 1);
            break;
        case 'w':
            number(t.tm_wday, 1);
            break;
        case 'y':
            number(((year % 100) + 100) % 100, 2);
            break;
        case 'Y':
            number(year, 1);
            break;
        case 'D':
        case 'x':
            // Compound letters call this function again with the same noPad, so the flag reaches
            // every part: 5 March 2024 is "03/05/24", and "3/5/24" with the flag.
            AppendTimeField(out, 'm', t, noPad);
            out += '/';
            AppendTimeField(out, 'd', t, noPad);
            out += '/';
            AppendTimeField(out, 'y', t, noPad);
            break;
        case 'F':
            AppendTimeField(out, 'Y', t, noPad);
            out += '-';
            AppendTimeField(out, 'm', t, noPad);
            out += '-';
            AppendTimeField(out, 'd', t, noPad);
            break;
        case 'R':
        case 'T':
        case 'X':
            AppendTimeField(out, 'H', t, noPad);
            out += ':';
            AppendTimeField(out, 'M', t, noPad);
            if (letter != 'R') {
                out += ':';
                AppendTimeField(out, 'S', t, noPad);
            }
            break;
        case 'c':
            AppendTimeField(out, 'x', t, noPad);
            out += ' ';
            AppendTimeField(out, 'X', t, noPad);
            break;
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        default:
            return false;
    }
    return true;
}

}  // namespace

bool HasAttemptNumber(std::string_view format) {
    return CountConversions(format, 'd') > 0;
}

std::string FormatNick2(std::string_view format, int attempt) {
    return Expand(format, [attempt](std::string& out, char letter) {
        if (letter != 'd') return false;
        AppendNumber(out, attempt, 0, '0');
        return true;
    });
}

namespace {

// One "%[-][width]s" of a nick format from its "%" at i: the index after
// it, or npos when the "%" starts anything else.
struct NickConversion {
    size_t end = std::string_view::npos;
    bool left = false;
    size_t width = 0;
};
NickConversion ScanNickConversion(std::string_view format, size_t i) {
    NickConversion c;
    size_t at = i + 1;
    if (at < format.size() && format[at] == '-') {
        c.left = true;
        ++at;
    }
    // Without digits the width stays 0. Capping at each step, not after the loop, keeps the
    // product small however many digits follow: "%100s" goes 1, 10, 64, and each further digit
    // leaves it at 64.
    while (at < format.size() && format[at] >= '0' && format[at] <= '9') {
        // A width past what a prefix can use is taken as that.
        c.width = std::min<size_t>(c.width * 10 + size_t(format[at] - '0'), kMaxNickWidth);
        ++at;
    }
    if (at < format.size() && format[at] == 's') c.end = at + 1;
    return c;
}

}  // namespace

bool IsValidNickFormat(std::string_view format) {
    int strings = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') continue;
        if (i + 1 == format.size()) break;  // a "%" at the very end is ignored
        if (format[i + 1] == '%') {
            ++i;
            continue;
        }
        const NickConversion c = ScanNickConversion(format, i);
        if (c.end == std::string_view::npos) return false;
        ++strings;
        i = c.end - 1;
    }
    return strings == 1;
}

std::string FormatNickPrefix(std::string_view format, std::string_view nick) {
    // This must come before the scan: a valid format ensures that ScanNickConversion finds an end
    // below, where npos - 1 would otherwise become the index. The default passes the same check.
    if (!IsValidNickFormat(format)) format = kDefaultNickFormat;
    std::string out;
    out.reserve(format.size() + nick.size());
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%' || i + 1 == format.size()) {
            out += format[i];
            continue;
        }
        if (format[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        const NickConversion c = ScanNickConversion(format, i);
        // Padded by bytes, as the format's own printf did: a double-byte
        // character is two columns wide.
        const size_t pad = c.width > nick.size() ? c.width - nick.size() : 0;
        // A nick as long as the width or longer gets no pad and is never cut. With "%-10s" a nick
        // of 4 bytes is followed by 6 spaces, with "%10s" preceded by them.
        if (!c.left) out.append(pad, ' ');
        out += nick;
        if (c.left) out.append(pad, ' ');
        i = c.end - 1;
    }
    return out;
}

std::string FormatTime(std::string_view format, const std::tm& time) {
    std::string out;
    out.reserve(format.size() * 2);
    for (size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (c != '%' || i + 1 == format.size()) {
            out += c;
            continue;
        }
        size_t letterAt = i + 1;
        const bool noPad = format[letterAt] == '#' || format[letterAt] == '-';
        if (noPad) {
            // "%#" at the very end: both characters are copied as they are.
            if (++letterAt == format.size()) {
                out.append(format.substr(i));
                break;
            }
        }
        const char letter = format[letterAt];
        if (letter == '%') {
            out += '%';
        } else if (!AppendTimeField(out, letter, time, noPad)) {
            // Copies from the "%" through the letter, flag included: "%#Q" stays three characters.
            // With two flags the second is taken as the letter, so "%#-d" comes out as it went in.
            out.append(format.substr(i, letterAt - i + 1));
        }
        i = letterAt;
    }
    return out;
}
