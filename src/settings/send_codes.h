// The code each channel and talk sends in: JIS (the wire's own), UTF-8, or
// automatic (the code of the last line another user sent there). Kept in
// the profile apart from the data files, whose formats stay as they are:
//
//   Codes                     SendCode   the default of every window
//   Codes\<server>            SendCode   that server's windows
//   Codes\<server>\<target>   SendCode   one channel or talk
//
// Server and target are lower-cased (ASCII letters; a double-byte Shift-JIS
// character stays whole, as in the windows' own keys), and the characters a profile reads as
// separators or escapes ("\", "/", "%") written as %5C, %2F, %25, so that no
// name can reach another name's section.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/utf8_sjis.h"
#include "platform/profile_store.h"
#include "settings/report.h"

enum class SendCode : int32_t { kJis = 0, kUtf8 = 1, kAuto = 2 };
inline constexpr std::string_view kCodesSection = "Codes";

// Nothing for a value that is not one of the three.
std::optional<SendCode> SendCodeOf(int32_t value);
// The section of one server (target empty) or one target on it.
std::string CodesSectionOf(std::string_view server, std::string_view target);

class SendCodes {
  public:
    SendCodes(ProfileStore& profile, ErrorReporter report)
        : profile_(profile), report_(std::move(report)) {}
    // The target's own code, else its server's, else fallback (the default
    // the settings hold).
    SendCode Get(std::string_view server, std::string_view target, SendCode fallback) const;
    // Stores the target's code (the server's with an empty target) and
    // flushes; false when the profile could not be written (told).
    bool Set(std::string_view server, std::string_view target, SendCode code);
    // What the target (the server with an empty target) holds itself, with
    // no fallback: nothing when it has no value of its own or a bad one.
    std::optional<SendCode> Own(std::string_view server, std::string_view target) const;
    // Removes the target's own value, so that the server's or the default
    // holds again; flushes, false when that failed (told).
    bool Clear(std::string_view server, std::string_view target);

  private:
    ProfileStore& profile_;
    ErrorReporter report_;
};

// The code stored for a target as a wire code: UTF-8 when its code (else
// its server's, else the default) is UTF-8, or automatic on a server that
// announced UTF-8 (automatic has heard nothing where there is no window);
// otherwise JIS.
// codes: the stored codes; null: none is stored (the default holds).
WireCode TargetWireCode(const SendCodes* codes, std::string_view server, std::string_view target,
                        int32_t defaultCode, bool serverSaysUtf8 = false);

// The code of a line to the whole server (QUIT, AWAY): UTF-8 when the
// server's code (else the default) is UTF-8, otherwise JIS: automatic has
// nobody to follow there.
WireCode ServerWideCode(const SendCodes* codes, std::string_view server, int32_t defaultCode,
                        bool serverSaysUtf8 = false);
