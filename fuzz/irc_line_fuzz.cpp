// The server line parser: every field is taken from the line itself, the
// prefix splits into nick, user@host and host as documented, and ParseLine
// hands the same record to exactly one of the two consumers, whatever a
// reused record held before. Leading tags come off whole: their keys are
// single words, and the rest of the line parses as it would without them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/irc_msg.h"
#include "fuzz_check.h"

namespace {

bool SameFields(const CIrcMsg& a, const CIrcMsg& b) {
    return a.prefix == b.prefix && a.nick == b.nick && a.userHost == b.userHost &&
           a.host == b.host && a.command == b.command && a.params == b.params &&
           a.trailing == b.trailing;
}

bool SameMsg(const CIrcMsg& a, const CIrcMsg& b) {
    if (!SameFields(a, b) || a.tags.size() != b.tags.size()) return false;
    for (size_t i = 0; i < a.tags.size(); ++i) {
        const MsgTag& x = a.tags.begin()[i];
        const MsgTag& y = b.tags.begin()[i];
        if (x.key != y.key || x.value != y.value) return false;
    }
    return true;
}

struct Recorder : IrcMsgHandler {
    int calls = 0;
    int code = -1;
    CIrcMsg msg;
    void OnNumeric(int c, const CIrcMsg& m) override {
        ++calls;
        code = c;
        msg = m;
    }
    void DispatchServerMessage(const CIrcMsg& m) override {
        ++calls;
        code = 0;
        msg = m;
    }
};

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    CIrcMsg msg;
    const int code = SplitIrcLine(line, msg);

    for (const std::string* field : {&msg.prefix, &msg.command, &msg.params, &msg.trailing})
        FUZZ_CHECK(line.find(*field) != std::string_view::npos);
    FUZZ_CHECK(msg.command.find(' ') == std::string::npos);
    FUZZ_CHECK(msg.prefix.find(' ') == std::string::npos);
    if (!msg.prefix.empty()) FUZZ_CHECK(line.find(':') != std::string_view::npos);
    const size_t bang = msg.prefix.find('!');
    if (bang == std::string::npos) {
        FUZZ_CHECK(msg.nick == msg.prefix);
        FUZZ_CHECK(msg.userHost.empty() && msg.host.empty());
    } else {
        FUZZ_CHECK(msg.prefix == msg.nick + "!" + msg.userHost);
        const size_t at = msg.userHost.find('@');
        FUZZ_CHECK(msg.host ==
                   (at == std::string::npos ? msg.userHost : msg.userHost.substr(at + 1)));
    }
    FUZZ_CHECK(code >= 0);

    const size_t start = line.find_first_not_of(' ');
    const bool tagged = start != std::string_view::npos && line[start] == '@';
    FUZZ_CHECK(tagged || msg.tags.empty());
    for (const MsgTag& tag : msg.tags) {
        FUZZ_CHECK(!tag.key.empty());
        FUZZ_CHECK(tag.key.find_first_of("; =") == std::string::npos);
        FUZZ_CHECK(line.find(tag.key) != std::string_view::npos);
        FUZZ_CHECK(tag.value.size() <= line.size());
        FUZZ_CHECK(msg.tags.Find(tag.key).has_value());
    }
    if (tagged) {
        // The same line with its tags cut off.
        const size_t space = line.find(' ', start);
        CIrcMsg bare;
        FUZZ_CHECK(
            SplitIrcLine(space == std::string_view::npos ? std::string_view() : line.substr(space),
                         bare) == code);
        FUZZ_CHECK(SameFields(bare, msg) && bare.tags.empty());
    }
    if (code != 0) {
        FUZZ_CHECK(msg.command.size() >= 3 && IsDigit(msg.command[0]) && IsDigit(msg.command[1]) &&
                   IsDigit(msg.command[2]));
    }

    // A fresh record and a reused one holding the fields of another line.
    for (int reuse = 0; reuse < 2; ++reuse) {
        Recorder recorder;
        if (reuse == 0) {
            ParseLine(line, recorder);
        } else {
            CIrcMsg scratch;
            SplitIrcLine("@a=1;b=2;c=3;d=4 :old!stale@host.example 999 a b c :left over", scratch);
            ParseLine(line, recorder, scratch);
        }
        FUZZ_CHECK(recorder.calls == 1);
        FUZZ_CHECK(recorder.code == code);
        FUZZ_CHECK(SameMsg(recorder.msg, msg));
    }
    return 0;
}
