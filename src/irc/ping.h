// The answer to a server's PING.
#pragma once

#include "core/irc_msg.h"

class CServerSock;

// PONG with the server's token: the trailing parameter, or the first
// parameter word when the PING has none (a bare PONG gets a client dropped).
// It leaves outside the pacing (SendUrgentLine): no queue holds it back past
// the server's ping time-out, and however many PINGs arrive, one PONG at a
// time waits and the user's lines keep their turns.
void AnswerPing(CServerSock& sock, const CIrcMsg& ping);
