// The server line parser: every field is taken from the line itself, the
// prefix splits into nick, user@host and host as documented, and ParseLine
// hands the same record to exactly one of the two consumers, whatever a
// reused record held before.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/irc_msg.h"
#include "fuzz_check.h"

namespace {

bool SameMsg(const CIrcMsg& a, const CIrcMsg& b) {
    return a.prefix == b.prefix && a.nick == b.nick && a.userHost == b.userHost &&
           a.host == b.host && a.command == b.command && a.params == b.params &&
           a.trailing == b.trailing;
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
        FUZZ_CHECK(msg.host == (at == std::string::npos ? msg.userHost : msg.userHost.substr(at + 1)));
    }
    FUZZ_CHECK(code >= 0);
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
            SplitIrcLine(":old!stale@host.example 999 a b c :left over", scratch);
            ParseLine(line, recorder, scratch);
        }
        FUZZ_CHECK(recorder.calls == 1);
        FUZZ_CHECK(recorder.code == code);
        FUZZ_CHECK(SameMsg(recorder.msg, msg));
    }
    return 0;
}
