/*
 * Builds the DCC CHAT and SEND queries that go out, parses the ones that come in, and words the
 * status lines and questions shown about them. ParseDccOffer reads an offer word by word through
 * one shared position and leaves the kind invalid until every field has passed. DccOfferActionFor
 * then turns that kind into what the client does, and DccOfferedName prepares the name for
 * decoding. Nothing here opens a socket or keeps state between calls; results depend on the
 * arguments alone.
 */
#include "net/dcc_offer.h"

#include "core/text.h"
#include "core/url.h"
#include "net/dcc_names.h"
#include "net/socket_error_names.h"
#include "platform/stream_socket.h"

namespace {

constexpr char kCtcpDelim = '\x01';

std::string Framed(std::initializer_list<std::string_view> parts) {
    std::string out(1, kCtcpDelim);
    for (std::string_view p : parts) out += p;
    out += kCtcpDelim;
    return out;
}

std::string AsciiUpperCopy(std::string_view text) {
    std::string out(text);
    // Plain ASCII arithmetic, so the result does not depend on the locale and bytes above 0x7F
    // stay as they are.
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// A peer's number: decimal digits only, at most max. Leading zeros are
// harmless; a sign, a space or anything else is not a number.
std::optional<uint64_t> ReadNumber(std::string_view word, uint64_t max) {
    // A missing field must not read as 0: for a SEND size, 0 is a valid value.
    if (word.empty()) return std::nullopt;
    // max must be at least 9, or max - digit below would wrap. With max 65535 and value 6553, a
    // next digit 5 passes, since (65535 - 5) / 10 is 6553; a 6 gives 6552 and is refused, so 65536
    // never gets through.
    uint64_t value = 0;
    for (char c : word) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<uint64_t>(c - '0');
        // Checked before it is computed: the next value could wrap 64 bits.
        if (value > (max - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// The offered name: a word, or the text between two double quotes (how
// other clients send names with spaces). A quote that is not closed, or is
// closed inside a word, leaves nothing the rest of the offer could be read
// from.
std::optional<std::string> ReadName(std::string_view text, size_t& pos, bool& quoted) {
    quoted = pos < text.size() && text[pos] == '"';
    if (!quoted) return NextWord(text, pos);
    const size_t close = text.find('"', pos + 1);
    if (close == std::string_view::npos) return std::nullopt;
    // Only a space or the end of the text may follow the closing quote: "a b"c is refused. pos has
    // not moved on either failure.
    if (close + 1 < text.size() && text[close + 1] != ' ') return std::nullopt;
    std::string name(text.substr(pos + 1, close - pos - 1));
    // Skips to the start of the next word. At the end of the text pos becomes its size, which
    // keeps it a valid position for the reads that follow.
    pos = text.find_first_not_of(' ', close + 1);
    if (pos == std::string_view::npos) pos = text.size();
    return name;
}

}  // namespace

std::string DccChatOfferCtcp(uint32_t address, uint16_t port) {
    return Framed({"DCC CHAT chat ", std::to_string(address), " ", std::to_string(port)});
}

bool FitsDccOffer(uint64_t size) {
    return size <= kMaxDccFileSize;
}

std::optional<std::string> DccSendOfferCtcp(std::string_view localPath, uint32_t address,
                                            uint16_t port, uint64_t size) {
    if (!FitsDccOffer(size)) return std::nullopt;
    // Only the last path part is announced, so the peer does not learn the local folders.
    const std::string_view name = LastPathPart(localPath);
    std::string word;
    if (name.find(' ') == std::string_view::npos) {
        word = UrlEncode(name);
    } else {
        word = "\"";
        size_t start = 0;
        // Each piece between spaces is encoded on its own and the space is put back raw. Two
        // spaces in a row give an empty piece between them, so both survive.
        for (size_t space; (space = name.find(' ', start)) != std::string_view::npos;
             start = space + 1) {
            word += UrlEncode(name.substr(start, space - start));
            word += ' ';
        }
        word += UrlEncode(name.substr(start));
        word += '"';
    }
    return Framed({"DCC SEND ", word, " ", std::to_string(address), " ", std::to_string(port), " ",
                   std::to_string(size)});
}

std::string DccFileTooLargeText(std::string_view localPath, uint64_t size) {
    return Concat({"Cannot offer ", localPath, " (", std::to_string(size),
                   " bytes): DCC can send files only up to ", std::to_string(kMaxDccFileSize),
                   " bytes"});
}

uint32_t AnnouncedAddress(const AppSettings::DccSection& dcc, uint32_t localAddress) {
    // kNoAddress is "none": announcing 255.255.255.255 would only make every
    // peer fail, so the real address stands in until one is set.
    if (dcc.UseFakeAddr != 0 && dcc.FakeAddr != kNoAddress) return dcc.FakeAddr;
    return localAddress;
}

std::string DccNoIpv4AddressText() {
    return "Cannot make a DCC offer: DCC announces an IPv4 address and none is known "
           "(the server connection is IPv6 or down); set the address to announce on the DCC "
           "page";
}

DccOffer ParseDccOffer(std::string_view text) {
    size_t pos = 0;
    DccOffer offer;
    offer.type = AsciiUpperCopy(NextWordView(text, pos));
    std::optional<std::string> name = ReadName(text, pos, offer.quoted);
    // The kind is still kInvalid here, but type is already set for the status line.
    if (!name) return offer;
    offer.argument = std::move(*name);
    // A word that is no number is still consumed, so the port is read from its own place. Missing,
    // malformed and too large values all become 0 and leave by the zero check below; the limits
    // also make the narrowing casts lossless.
    const auto address = ReadNumber(NextWordView(text, pos), 0xFFFFFFFF);
    const auto port = ReadNumber(NextWordView(text, pos), 0xFFFF);
    offer.address = static_cast<uint32_t>(address.value_or(0));
    offer.port = static_cast<uint16_t>(port.value_or(0));
    if (offer.address == 0 || offer.port == 0) return offer;

    if (offer.type == "CHAT") {
        if (EqualsNoCase(offer.argument, "chat")) offer.kind = DccOfferKind::kChat;
    } else if (offer.type == "SEND") {
        // Tested as an optional rather than against 0, so an empty file can be offered. Text after
        // the size is ignored.
        if (const auto size = ReadNumber(NextWordView(text, pos), kMaxDccFileSize)) {
            offer.size = *size;
            offer.kind = DccOfferKind::kSend;
        }
    }
    return offer;
}

std::string DccOfferedName(const DccOffer& offer) {
    if (!offer.quoted) return offer.argument;
    std::string out;
    out.reserve(offer.argument.size());
    for (char c : offer.argument) {
        // A quoted a+b becomes a%2Bb, which decodes back to a+b. A '%' is left alone, so existing
        // %XX sequences still decode.
        if (c == '+')
            out += "%2B";
        else
            out += c;
    }
    return out;
}

DccOfferAction DccOfferActionFor(const DccOffer& offer, int32_t dccChat) {
    switch (offer.kind) {
        case DccOfferKind::kSend:
            // dccChat has no say here: a file offer is prompted for whatever the chat setting is.
            return DccOfferAction::kPromptReceive;
        case DccOfferKind::kChat:
            if (dccChat == 0) return DccOfferAction::kOpenChat;
            if (dccChat == 2) return DccOfferAction::kIgnoreChat;
            // 1, and any value the setup page never writes: connecting to a
            // peer's address without asking needs the explicit 0.
            return DccOfferAction::kAskChat;
        case DccOfferKind::kInvalid:
            break;
    }
    return DccOfferAction::kReject;
}

std::string DccOfferStatusLine(std::string_view sender, const DccOffer& offer) {
    // Also used for invalid offers, so a port that could not be read shows as 0.
    return Concat({"*", sender, " DCC ", offer.type, " ", DottedIpv4(offer.address), " ",
                   std::to_string(offer.port), " ", offer.argument});
}

std::string DccOfferRejectedLine(std::string_view sender) {
    return Concat({"*DCC from ", sender, " has parameter error, rejected"});
}

std::string DccChatQuestion(std::string_view sender) {
    return Concat({"DCC Chat from ", sender, ". Connect?"});
}

std::optional<uint32_t> DottedLocalAddress(std::string_view name) {
    uint32_t address = 0;
    // Success is told by the return value, not by the address, so a name that parses to 0 gives 0
    // and not nullopt.
    if (!ParseDottedIpv4(std::string(name), address)) return std::nullopt;
    return address;
}

std::string DccLocalAddressLine(uint32_t address) {
    return Concat({"DCC Local address: ", DottedIpv4(address)});
}

std::string DccLocalAddressIpv6Line(std::string_view address) {
    return Concat({"DCC Local address: ", address,
                   " is IPv6, and DCC offers carry an IPv4 address: it is not used"});
}

std::string LookingUpLocalHostLine(std::string_view name) {
    return Concat({"Looking up local host ip: ", name});
}

std::string CannotLookupLocalHostLine(int code) {
    return Concat({"Cannot lookup my address: ", SocketErrorName(code)});
}

std::string CannotResolveLocalHostLine(int code) {
    return Concat({"Cannot resolve local host: ", SocketErrorName(code)});
}
