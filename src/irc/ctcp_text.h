// The CTCP framing inside PRIVMSG and NOTICE texts, and the channels a
// server keeps for its own reports.
#pragma once

#include <string>
#include <string_view>

// Cuts the first CTCP part (between two Ctrl-A bytes, or from a Ctrl-A
// without a partner to the end) out of text into ctcp; text keeps what
// stood around it, later CTCP parts included. false, with text unchanged
// and ctcp empty, when text holds no Ctrl-A.
bool ExtractCtcp(std::string& text, std::string& ctcp);

// One of the server's report channels (&ERRORS, &KILLS, ...), compared
// ignoring ASCII case. Joining one opens no window.
bool IsServerLocalChannel(std::string_view name);
