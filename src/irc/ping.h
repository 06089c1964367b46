// The answer to a server's PING.
#pragma once

#include "core/irc_msg.h"

class CServerSock;

// PONG with the server's token: the trailing parameter, or the first
// parameter word when the PING has none (a bare PONG gets a client dropped).
// It goes on the priority queue, so that lines waiting in the normal queue
// cannot hold it back past the server's ping time-out.
void AnswerPing(CServerSock& sock, const CIrcMsg& ping);
