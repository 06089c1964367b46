/*
 * Writes the reply into the socket's line word by word, then SendUrgentLine sends what was
 * gathered.
 */
#include "irc/ping.h"

#include "core/text.h"
#include "net/server_sock.h"

void AnswerPing(CServerSock& sock, const CIrcMsg& ping) {
    sock.AddWord("PONG");
    if (!ping.trailing.empty()) {
        sock.AddTrailing(ping.trailing);
    } else {
        size_t pos = 0;
        sock.AddWord(NextWordView(ping.params, pos));
    }
    sock.SendUrgentLine();
}
