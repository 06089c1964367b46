#include "settings/send_codes.h"

#include "settings/app_settings.h"

namespace {

constexpr std::string_view kKey = "SendCode";

void AppendName(std::string& out, std::string_view name) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char c : name) {
        if (c == '\\' || c == '/' || c == '%') {
            out += '%';
            out += kHex[(unsigned char)c >> 4];
            out += kHex[(unsigned char)c & 0xF];
        } else if (c >= 'A' && c <= 'Z') {
            out += char(c - 'A' + 'a');
        } else {
            out += c;
        }
    }
}

SendCodes* gCurrent = nullptr;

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

SendCode SendCodes::Get(std::string_view server, std::string_view target, SendCode fallback) const {
    if (!target.empty()) {
        if (auto v = profile_.GetInt(CodesSectionOf(server, target), kKey))
            if (auto code = SendCodeOf(*v)) return *code;
    }
    if (auto v = profile_.GetInt(CodesSectionOf(server, {}), kKey))
        if (auto code = SendCodeOf(*v)) return *code;
    return fallback;
}

bool SendCodes::Set(std::string_view server, std::string_view target, SendCode code) {
    profile_.SetInt(CodesSectionOf(server, target), kKey, int32_t(code));
    return FlushSettings(profile_, report_);
}

void SetCurrentSendCodes(SendCodes* codes) {
    gCurrent = codes;
}

SendCodes* CurrentSendCodes() {
    return gCurrent;
}
