// A DCC offer from a peer: the parser's checks hold for whatever it
// accepts, an accepted offer reads the same from its own fields, and the
// name a file would be saved as always names a new file directly inside
// the receive folder.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "core/kanji.h"
#include "fuzz_check.h"
#include "net/dcc_names.h"
#include "net/dcc_offer.h"

namespace {

bool IsSeparator(char c) {
    return c == '/' || c == '\\' || c == ':';
}

// No single-byte separator and no control byte: the second byte of a
// double-byte character may be 0x5C and is no separator.
bool PlainFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c == 0x7F) return false;
        if (IsSjisLead(c) && i + 1 < name.size() &&
            IsSjisTrail(static_cast<unsigned char>(name[i + 1]))) {
            ++i;
            continue;
        }
        if (IsSeparator(name[i])) return false;
    }
    return true;
}

void CheckSavePath(std::string_view folder, std::string_view offered, size_t taken) {
    // The first few candidates are taken, so that the numbered names are
    // made from the offered one too.
    std::set<std::string> seen;
    const PathExists exists = [&](const std::string& path) {
        if (seen.size() < taken) {
            seen.insert(path);
            return true;
        }
        return seen.count(path) != 0;
    };
    const auto path = ProposedSaveAsPath(folder, offered, exists);
    FUZZ_CHECK(path.has_value());
    std::string inside(folder);
    if (inside.back() != '/') inside += '/';
    FUZZ_CHECK(path->compare(0, inside.size(), inside) == 0);
    const std::string_view name = std::string_view(*path).substr(inside.size());
    FUZZ_CHECK(PlainFileName(name));
    FUZZ_CHECK(LastPathPart(*path) == name);
    FUZZ_CHECK(seen.count(*path) == 0);
}

}  // namespace

// The input is the text after the word DCC.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const DccOffer offer = ParseDccOffer(text);
    for (char c : offer.type) FUZZ_CHECK(!(c >= 'a' && c <= 'z'));
    FUZZ_CHECK(offer.type.find(' ') == std::string::npos);
    // Only a quoted name holds spaces, and never the quote that ended it.
    FUZZ_CHECK(offer.quoted || offer.argument.find(' ') == std::string::npos);
    FUZZ_CHECK(!offer.quoted || offer.argument.find('"') == std::string::npos);
    if (offer.kind != DccOfferKind::kInvalid) {
        FUZZ_CHECK(offer.address != 0 && offer.port != 0);
        FUZZ_CHECK(offer.type == (offer.kind == DccOfferKind::kChat ? "CHAT" : "SEND"));
        // Its own fields, written out, read as the same offer.
        const std::string name = offer.quoted ? "\"" + offer.argument + "\"" : offer.argument;
        std::string again = offer.type + " " + name + " " + std::to_string(offer.address) + " " +
                            std::to_string(offer.port);
        if (offer.kind == DccOfferKind::kSend) again += " " + std::to_string(offer.size);
        const DccOffer reread = ParseDccOffer(again);
        FUZZ_CHECK(reread.kind == offer.kind && reread.argument == offer.argument &&
                   reread.quoted == offer.quoted && reread.address == offer.address &&
                   reread.port == offer.port && reread.size == offer.size);
    } else {
        FUZZ_CHECK(offer.size == 0 || offer.type == "SEND");
    }
    for (int32_t setting : {-1, 0, 1, 2, 3}) {
        const DccOfferAction action = DccOfferActionFor(offer, setting);
        switch (offer.kind) {
            case DccOfferKind::kInvalid:
                FUZZ_CHECK(action == DccOfferAction::kReject);
                break;
            case DccOfferKind::kSend:
                FUZZ_CHECK(action == DccOfferAction::kPromptReceive);
                break;
            case DccOfferKind::kChat:
                // Connecting without asking takes the explicit setting.
                FUZZ_CHECK(action != DccOfferAction::kOpenChat || setting == 0);
                break;
        }
    }
    const std::string status = DccOfferStatusLine("peer", offer);
    FUZZ_CHECK(status.find('\n') == std::string::npos || text.find('\n') != std::string_view::npos);

    const std::string name = SafeReceivedFileName(offer.argument);
    FUZZ_CHECK(PlainFileName(name));
    FUZZ_CHECK(LastPathPart(name) == name);
    const size_t taken = size % 4;
    CheckSavePath("/home/taro/Downloads", offer.argument, taken);
    CheckSavePath("/home/taro/Downloads/", offer.argument, taken);
    // The whole text as a name too: an argument holds no space, a name may.
    CheckSavePath("/dl", text, taken);
    return 0;
}
