// DCC offers: the CTCP DCC CHAT and DCC SEND queries this client sends and
// the checks on the ones it receives, the address it announces and the
// texts the user sees about them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "settings/app_settings.h"

// The size field of a file offer is a plain decimal of any width; other
// clients send and take sizes past 4 GiB so. The limit is the largest file
// a file system can hold (off_t).
inline constexpr uint64_t kMaxDccFileSize = 0x7FFFFFFFFFFFFFFF;

// ---- sending ------------------------------------------------------------

// The CTCP query, with its 0x01 framing, that goes as the trailing text of
// "PRIVMSG <nick>". Address and port in host order.
std::string DccChatOfferCtcp(uint32_t address, uint16_t port);
// The offer of the file at localPath (Shift-JIS): its last path part,
// URL-encoded, and its size. A name with spaces goes in double quotes with
// its spaces as they are, which is how other clients send such names and
// read them; the rest of it is encoded as ever (a '"' or '+' too), so that
// receivers of this program decode it as before. nullopt when the size
// does not fit the offer (see DccFileTooLargeText).
std::optional<std::string> DccSendOfferCtcp(std::string_view localPath, uint32_t address,
                                            uint16_t port, uint64_t size);
bool FitsDccOffer(uint64_t size);
// Why a file larger than kMaxDccFileSize is not offered.
std::string DccFileTooLargeText(std::string_view localPath, uint64_t size);

// The address offers announce: FakeAddr when UseFakeAddr is on and an
// address is held, otherwise the local end of the server connection.
uint32_t AnnouncedAddress(const AppSettings::DccSection& dcc, uint32_t localAddress);
// Why no offer is made when the address to announce is 0: offers carry an
// IPv4 address, and a connection over IPv6 (or none) gives no such address.
std::string DccNoIpv4AddressText();

// ---- receiving ----------------------------------------------------------

enum class DccOfferKind { kChat, kSend, kInvalid };

// An incoming offer, from the text after the word DCC: the words type,
// argument, address, port and (SEND) size. An argument that starts with '"'
// runs to the next '"', spaces and all, which must end the word; one left
// open makes the offer kInvalid. Each number must be all decimal digits and
// fit its field (the address 32 bits, the port 1..65535, the size up to
// kMaxDccFileSize); the address must not be 0; a chat's argument must be
// "chat" in any case. Anything else, and any other type, makes the offer
// kInvalid. Fields that did not read as a number are 0.
struct DccOffer {
    DccOfferKind kind = DccOfferKind::kInvalid;
    std::string type;      // upper-cased
    // "chat", or the offered file name as sent (URL-encoded), without the
    // quotes of a quoted one.
    std::string argument;
    bool quoted = false;
    uint32_t address = 0;  // host order
    uint16_t port = 0;
    uint64_t size = 0;  // SEND only
};
DccOffer ParseDccOffer(std::string_view text);
// The offered file name in the encoded form the receive side decodes
// (SafeReceivedFileName). A quoted name already has its spaces as spaces,
// so a '+' in it is a '+'; only the %XX of this program's own offers stand
// for other bytes.
std::string DccOfferedName(const DccOffer& offer);

// What to do with an offer; dccChat is Options\Event DccChat (0 open at
// once, 1 ask, 2 ignore).
enum class DccOfferAction { kReject, kIgnoreChat, kAskChat, kOpenChat, kPromptReceive };
DccOfferAction DccOfferActionFor(const DccOffer& offer, int32_t dccChat);

// Shown for every DCC query, valid or not: "*<sender> DCC <type> <address>
// <port> <argument>".
std::string DccOfferStatusLine(std::string_view sender, const DccOffer& offer);
// For an offer that is rejected.
std::string DccOfferRejectedLine(std::string_view sender);
// The question before a chat is accepted.
std::string DccChatQuestion(std::string_view sender);

// ---- the address to announce (SetLocalHost) -----------------------------

// The address a host name given in dotted form stands for; nullopt when it
// is a name that has to be looked up.
std::optional<uint32_t> DottedLocalAddress(std::string_view name);
std::string DccLocalAddressLine(uint32_t address);
// The own host is an IPv6 address, which no DCC offer can carry.
std::string DccLocalAddressIpv6Line(std::string_view address);
std::string LookingUpLocalHostLine(std::string_view name);
std::string CannotLookupLocalHostLine(int code);   // the lookup could not start
std::string CannotResolveLocalHostLine(int code);  // the lookup failed
