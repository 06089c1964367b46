// What DCC chats and file transfers reach besides their own sockets. The
// owner (the program, or a test) keeps it alive longer than every chat and
// transfer; empty members mean the piece is missing.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

class LineSender;
class SocketFactory;
class Timers;
class TransferFiles;

struct DccEnv {
    SocketFactory* sockets = nullptr;  // required
    Timers* timers = nullptr;          // transfers: the rate, close and countdown timers
    TransferFiles* files = nullptr;    // transfers: the local files
    // The server connection: the local end for the offers' address, and
    // the offers' line when sendOffer is empty. Null: neither.
    LineSender* lines = nullptr;
    // The address offers announce (AnnouncedAddress), host order.
    std::function<uint32_t()> announcedAddress;
    // Sends "PRIVMSG <nick> :<ctcp>" on the normal queue; ctcp carries its
    // 0x01 framing. Empty: offers go through lines.
    std::function<void(std::string_view nick, std::string_view ctcp)> sendOffer;
};
