/*
 * Send codes are looked up in the profile on every call, with no copy kept here. Get, Set and
 * Clear all name their section through CodesSectionOf, so a value is found again whatever the
 * ASCII case of the names. TargetWireCode then reduces the stored choice to one of the two wire
 * codes.
 */
#include "settings/send_codes.h"

#include "core/kanji.h"
#include "settings/app_settings.h"

namespace {

constexpr std::string_view kKey = "SendCode";

void AppendName(std::string& out, std::string_view name) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    bool trail = false;
    for (const char c : name) {
        // A trail byte may look like a letter: lowering it would make
        // another character, and two channels one section.
        const bool lower = !trail;
        // A trail byte is never tested as a lead, which keeps the pairs aligned: in 0x83 0x41 the
        // second byte stays 0x41.
        trail = !trail && IsSjisLead((unsigned char)c);
        // Trail bytes are escaped too, as 0x5C would split the section: 0x95 0x5C becomes 0x95 and
        // "%5C".
        if (c == '\\' || c == '/' || c == '%') {
            out += '%';
            out += kHex[(unsigned char)c >> 4];
            out += kHex[(unsigned char)c & 0xF];
        } else if (lower && c >= 'A' && c <= 'Z') {
            out += char(c - 'A' + 'a');
        } else {
            out += c;
        }
    }
}

}  // namespace

std::optional<SendCode> SendCodeOf(int32_t value) {
    if (value < 0 || value > 2) return std::nullopt;
    return SendCode(value);
}

std::string CodesSectionOf(std::string_view server, std::string_view target) {
    std::string section(kCodesSection);
    section += '\\';
    AppendName(section, server);
    if (!target.empty()) {
        section += '\\';
        AppendName(section, target);
    }
    return section;
}

// A target value out of range counts as none, so the server's code is tried next.
SendCode SendCodes::Get(std::string_view server, std::string_view target, SendCode fallback) const {
    if (!target.empty())
        if (auto code = Own(server, target)) return *code;
    return Own(server, {}).value_or(fallback);
}

std::optional<SendCode> SendCodes::Own(std::string_view server, std::string_view target) const {
    if (auto v = profile_.GetInt(CodesSectionOf(server, target), kKey)) return SendCodeOf(*v);
    return std::nullopt;
}

// Only this section's value goes; clearing a server leaves its targets' own codes in place.
bool SendCodes::Clear(std::string_view server, std::string_view target) {
    profile_.Remove(CodesSectionOf(server, target), kKey);
    return FlushSettings(profile_, report_);
}

bool SendCodes::Set(std::string_view server, std::string_view target, SendCode code) {
    profile_.SetInt(CodesSectionOf(server, target), kKey, int32_t(code));
    return FlushSettings(profile_, report_);
}

WireCode TargetWireCode(const SendCodes* codes, std::string_view server, std::string_view target,
                        int32_t defaultCode, bool serverSaysUtf8) {
    const SendCode fallback = SendCodeOf(defaultCode).value_or(SendCode::kJis);
    const SendCode code = codes ? codes->Get(server, target, fallback) : fallback;
    // With automatic, the server's announcement decides; a stored JIS stays JIS even where UTF-8
    // was announced.
    const bool utf8 = code == SendCode::kUtf8 || (code == SendCode::kAuto && serverSaysUtf8);
    return utf8 ? WireCode::kUtf8 : WireCode::kJis;
}

WireCode ServerWideCode(const SendCodes* codes, std::string_view server, int32_t defaultCode,
                        bool serverSaysUtf8) {
    return TargetWireCode(codes, server, {}, defaultCode, serverSaysUtf8);
}
