/*
 * Checks the text side of DCC: building CHAT and SEND offers, parsing received ones, choosing what
 * to do with them and wording the lines shown to the user. The functions under test take and
 * return plain values, so the tests need no socket or window. What the builder writes and what the
 * parser accepts follow the same rules, with quoted names, %XX escapes and sizes up to 2^63 - 1,
 * so a change on one side usually needs the other looked at too.
 */
#include "net/dcc_offer.h"

#include <gtest/gtest.h>

namespace {

TEST(DccOffer, ChatAndSendOffersAreFramedDecimalQueries) {
    EXPECT_EQ(DccChatOfferCtcp(3232235521u, 1024),
              "\x01"
              "DCC CHAT chat 3232235521 1024\x01");
    EXPECT_EQ(DccChatOfferCtcp(0xFFFFFFFE, 65535),
              "\x01"
              "DCC CHAT chat 4294967294 65535\x01");

    struct Case {
        std::string_view path;
        uint64_t size;
        std::string_view ctcp;
    };
    // Only the last part of the path is offered, whether it is split by "/" or "\". Quotes are
    // added just for a name with spaces, which stay as they are inside them, while '"', "+" and
    // "&" become %22, %2B and %26. The byte 0x5C of the kanji must not count as a separator, or
    // the name would shrink to ".txt".
    const Case cases[] = {
        // A name with spaces goes quoted, as other clients send it; its other
        // bytes are encoded as ever, so "+" and '"' cannot be misread.
        {"/home/u/my file.txt", 5000,
         "\x01"
         "DCC SEND \"my file.txt\" 167772161 5001 5000\x01"},
        {"/home/u/a \"b\" c+d.txt", 5,
         "\x01"
         "DCC SEND \"a %22b%22 c%2Bd.txt\" 167772161 5001 5\x01"},
        {"C:\\data\\a&b.zip", 0,
         "\x01"
         "DCC SEND a%26b.zip 167772161 5001 0\x01"},
        // The kanji pair 0x95 0x5C ends in the byte of "\"; the name keeps it.
        {"/home/u/\x95\x5C.txt", 1,
         "\x01"
         "DCC SEND %95%5C.txt 167772161 5001 1\x01"},
        {"big.iso", 0xFFFFFFFFull,
         "\x01"
         "DCC SEND big.iso 167772161 5001 4294967295\x01"},
        // Past 4 GiB the size is the plain decimal other clients send.
        {"big.iso", 0x100000000ull,
         "\x01"
         "DCC SEND big.iso 167772161 5001 4294967296\x01"},
        {"huge.img", 0x7FFFFFFFFFFFFFFFull,
         "\x01"
         "DCC SEND huge.img 167772161 5001 9223372036854775807\x01"},
    };
    for (const Case& c : cases) {
        const auto ctcp = DccSendOfferCtcp(c.path, 167772161u, 5001, c.size);
        // Asserted because the next line dereferences the result, which is empty for a size that
        // can't be offered.
        ASSERT_TRUE(ctcp.has_value()) << c.path;
        EXPECT_EQ(*ctcp, c.ctcp) << c.path;
    }
}

TEST(DccOffer, OnlySizesNoFileCanHaveAreNotOffered) {
    EXPECT_TRUE(FitsDccOffer(0xFFFFFFFFull));
    EXPECT_TRUE(FitsDccOffer(0x100000000ull));
    EXPECT_TRUE(FitsDccOffer(0x7FFFFFFFFFFFFFFFull));
    // One above the largest signed 64-bit value, the first size refused. UINT64_MAX below is
    // refused by the builder too, which returns no text at all.
    EXPECT_FALSE(FitsDccOffer(0x8000000000000000ull));
    EXPECT_FALSE(DccSendOfferCtcp("/x/big.iso", 1, 1, UINT64_MAX).has_value());
    // The message gives the full path, unlike the offer itself, which carries only the file name.
    EXPECT_EQ(DccFileTooLargeText("/x/big.iso", UINT64_MAX),
              "Cannot offer /x/big.iso (18446744073709551615 bytes): DCC can send files only up "
              "to 9223372036854775807 bytes");
}

TEST(DccOffer, AnnouncedAddressPrefersAHeldFakeAddress) {
    struct Case {
        int32_t useFake;
        uint32_t fakeAddr;
        uint32_t expected;
    };
    constexpr uint32_t kLocal = 0xC0A80001;  // 192.168.0.1
    // The fake address is used only if the option is on and an address is held; each of the other
    // three combinations gives the local one.
    const Case cases[] = {
        {1, 167772161u, 167772161u},  // 10.0.0.1
        {0, 167772161u, kLocal},
        {1, kNoAddress, kLocal},  // none held: a broadcast address helps nobody
        {0, kNoAddress, kLocal},
    };
    for (const Case& c : cases) {
        AppSettings::DccSection dcc;
        dcc.UseFakeAddr = c.useFake;
        dcc.FakeAddr = c.fakeAddr;
        EXPECT_EQ(AnnouncedAddress(dcc, kLocal), c.expected) << c.useFake << " " << c.fakeAddr;
    }
}

TEST(DccOffer, IncomingOffers) {
    using K = DccOfferKind;
    struct Case {
        std::string_view text;
        K kind;
        uint32_t address;
        uint16_t port;
        uint64_t size;
    };
    // Address and port are read separately, so a rejected offer still reports the one that was
    // good: port 65536 gives port 0 but keeps the address. Size is 0 in every row that is not a
    // valid SEND, even where the number itself was fine. Leading zeros don't mean octal: 01024 is
    // 1024. Signs, trailing letters and dots make a field no number, while words after the last
    // field needed are ignored. Zero is refused as an address or port in CHAT but allowed as a
    // file size.
    const Case cases[] = {
        {"CHAT chat 3232235521 1024", K::kChat, 3232235521u, 1024, 0},
        {"chat CHAT 3232235521 1024", K::kChat, 3232235521u, 1024, 0},
        {"Chat cHaT 1 1", K::kChat, 1, 1, 0},
        {"CHAT chat   3232235521   1024 extra", K::kChat, 3232235521u, 1024, 0},
        {"CHAT talk 3232235521 1024", K::kInvalid, 3232235521u, 1024, 0},
        {"SEND my+file%21.txt 3232235521 5000 100000", K::kSend, 3232235521u, 5000, 100000},
        {"send a.txt 3232235521 5000 0", K::kSend, 3232235521u, 5000, 0},
        {"SEND a.txt 4294967295 65535 4294967295", K::kSend, 0xFFFFFFFF, 65535, 0xFFFFFFFF},
        {"SEND a.txt 0003232235521 01024 007", K::kSend, 3232235521u, 1024, 7},
        // Past the limits of the fields.
        {"SEND a.txt 4294967296 5000 1", K::kInvalid, 0, 5000, 0},
        {"SEND a.txt 99999999999999999999999 5000 1", K::kInvalid, 0, 5000, 0},
        {"SEND a.txt 3232235521 65536 1", K::kInvalid, 3232235521u, 0, 0},
        {"SEND a.txt 3232235521 65537 1", K::kInvalid, 3232235521u, 0, 0},
        // Sizes past 4 GiB, as other clients send them.
        {"SEND a.txt 3232235521 5000 4294967296", K::kSend, 3232235521u, 5000, 4294967296ull},
        {"SEND a.txt 1 1 5368709120", K::kSend, 1, 1, 5368709120ull},
        {"SEND a.txt 1 1 9223372036854775807", K::kSend, 1, 1, 9223372036854775807ull},
        {"SEND a.txt 1 1 9223372036854775808", K::kInvalid, 1, 1, 0},
        {"SEND a.txt 1 1 18446744073709551616", K::kInvalid, 1, 1, 0},
        {"SEND a.txt 1 1 99999999999999999999999", K::kInvalid, 1, 1, 0},
        {"CHAT chat 0 1024", K::kInvalid, 0, 1024, 0},
        {"CHAT chat 3232235521 0", K::kInvalid, 3232235521u, 0, 0},
        // Not numbers.
        {"CHAT chat x3232235521 1024", K::kInvalid, 0, 1024, 0},
        {"CHAT chat 3232235521x 1024", K::kInvalid, 0, 1024, 0},
        {"CHAT chat -1 1024", K::kInvalid, 0, 1024, 0},
        {"CHAT chat +1 1024", K::kInvalid, 0, 1024, 0},
        {"CHAT chat 1 10.24", K::kInvalid, 1, 0, 0},
        {"SEND a.txt 1 1 12k", K::kInvalid, 1, 1, 0},
        {"SEND a.txt 1 1 -5", K::kInvalid, 1, 1, 0},
        // Missing fields.
        {"SEND a.txt 1 1", K::kInvalid, 1, 1, 0},
        {"SEND a.txt 1", K::kInvalid, 1, 0, 0},
        {"SEND", K::kInvalid, 0, 0, 0},
        {"", K::kInvalid, 0, 0, 0},
        // Other types.
        {"RESUME a.txt 1 1 1", K::kInvalid, 1, 1, 0},
        {"ACCEPT a.txt 1 1 1", K::kInvalid, 1, 1, 0},
        {"\x95\x5C\x01 \xff 1 1", K::kInvalid, 1, 1, 0},
    };
    for (const Case& c : cases) {
        const DccOffer offer = ParseDccOffer(c.text);
        EXPECT_EQ(offer.kind, c.kind) << c.text;
        EXPECT_EQ(offer.address, c.address) << c.text;
        EXPECT_EQ(offer.port, c.port) << c.text;
        EXPECT_EQ(offer.size, c.size) << c.text;
    }
}

TEST(DccOffer, KeepsTypeUpperCasedAndTheArgumentAsSent) {
    // A lower-case type is used so that the upper-casing shows. The argument stays encoded here;
    // turning "+" and "%21" into characters is left to a later step.
    const DccOffer plain = ParseDccOffer("send a+b%21.txt 1 2 3");
    EXPECT_EQ(plain.kind, DccOfferKind::kSend);
    EXPECT_EQ(plain.type, "SEND");
    EXPECT_EQ(plain.argument, "a+b%21.txt");
    EXPECT_FALSE(plain.quoted);
    EXPECT_EQ(ParseDccOffer("chat CHAT 1 2").argument, "CHAT");
}

TEST(DccOffer, QuotedNamesHoldSpaces) {
    using K = DccOfferKind;
    struct Case {
        std::string_view text;
        K kind;
        std::string_view argument;
        uint32_t address;
        uint16_t port;
        uint64_t size;
    };
    // The argument is what stands between the quotes, spaces and directory parts included, with
    // the quotes removed. After the closing quote a space must follow. If the quoting is broken,
    // nothing after the type is read: argument, address and port all stay empty, unlike a bad
    // number, which spoils only its own field. The 0x5C inside the kanji is not an escape
    // character.
    const Case cases[] = {
        {"SEND \"my file.txt\" 2130706433 5000 10", K::kSend, "my file.txt", 2130706433u, 5000, 10},
        {"SEND \"a.txt\" 1 2 3", K::kSend, "a.txt", 1, 2, 3},
        {"SEND \"  two  spaces \" 1 2 3", K::kSend, "  two  spaces ", 1, 2, 3},
        {"SEND \"\" 1 2 3", K::kSend, "", 1, 2, 3},  // saved under the fallback name
        {"SEND \"c++ notes.txt\"   1 2 5368709120", K::kSend, "c++ notes.txt", 1, 2, 5368709120ull},
        {"SEND \"../../x y.txt\" 1 2 3", K::kSend, "../../x y.txt", 1, 2, 3},
        {"SEND \"\x95\x5C \x93\xfa.txt\" 1 2 3", K::kSend, "\x95\x5C \x93\xfa.txt", 1, 2, 3},
        {"CHAT \"chat\" 1 2", K::kChat, "chat", 1, 2, 0},
        // An unterminated quote, or one glued to what follows, is malformed.
        {"SEND \"my file.txt 2130706433 5000 10", K::kInvalid, "", 0, 0, 0},
        {"SEND \"my file.txt", K::kInvalid, "", 0, 0, 0},
        {"SEND \"", K::kInvalid, "", 0, 0, 0},
        {"SEND \"my file\".txt 2130706433 5000 10", K::kInvalid, "", 0, 0, 0},
        // Missing numbers after a good quote are missing as ever.
        {"SEND \"my file.txt\" 2130706433 5000", K::kInvalid, "my file.txt", 2130706433u, 5000, 0},
        // A quote inside a plain name is just a character of it.
        {"SEND a\"b 1 2 3", K::kSend, "a\"b", 1, 2, 3},
    };
    for (const Case& c : cases) {
        const DccOffer offer = ParseDccOffer(c.text);
        EXPECT_EQ(offer.kind, c.kind) << c.text;
        EXPECT_EQ(offer.argument, c.argument) << c.text;
        EXPECT_EQ(offer.address, c.address) << c.text;
        EXPECT_EQ(offer.port, c.port) << c.text;
        EXPECT_EQ(offer.size, c.size) << c.text;
    }

    // The name the receive prompt decodes: a quoted name is literal but for
    // the %XX this program's own offers use inside the quotes.
    const std::pair<std::string_view, std::string_view> names[] = {
        {"SEND my+file.txt 1 2 3", "my+file.txt"},
        {"SEND \"c++ notes.txt\" 1 2 3", "c%2B%2B notes.txt"},
        {"SEND \"a %22b%22 c%2Bd.txt\" 1 2 3", "a %22b%22 c%2Bd.txt"},
    };
    // In a quoted name "+" means itself, so it is rewritten as %2B to survive the decoding that
    // follows: "c++ notes.txt" becomes "c%2B%2B notes.txt". Escapes already present are kept and
    // not encoded a second time. An unquoted name is passed on unchanged.
    for (auto [text, encoded] : names) EXPECT_EQ(DccOfferedName(ParseDccOffer(text)), encoded);
}

TEST(DccOffer, ActionDependsOnKindAndTheDccChatOption) {
    using A = DccOfferAction;
    const DccOffer chat = ParseDccOffer("CHAT chat 3232235521 1024");
    const DccOffer send = ParseDccOffer("SEND a.txt 3232235521 1024 10");
    const DccOffer bad = ParseDccOffer("CHAT chat 0 1024");
    const DccOffer resume = ParseDccOffer("RESUME a.txt 3232235521 1024 10");
    struct Case {
        // Points at one of the four offers above, which live as long as the table.
        const DccOffer* offer;
        int32_t dccChat;
        A action;
    };
    // For a valid chat, 0 connects at once and 2 ignores it; any other value, even 3 or -1, asks
    // the user, so an odd setting never connects by itself. The option has no effect on files,
    // which always prompt, nor on malformed offers, which are rejected even when chats are
    // ignored.
    const Case cases[] = {
        {&chat, 0, A::kOpenChat},      {&chat, 1, A::kAskChat},  {&chat, 2, A::kIgnoreChat},
        {&chat, 3, A::kAskChat},       {&chat, -1, A::kAskChat}, {&send, 0, A::kPromptReceive},
        {&send, 2, A::kPromptReceive}, {&bad, 0, A::kReject},    {&bad, 2, A::kReject},
        {&resume, 0, A::kReject},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DccOfferActionFor(*c.offer, c.dccChat), c.action)
            << c.offer->type << " " << c.dccChat;
}

// The status line is built from the parsed fields, so it works for rejected offers as well: port
// 65536 shows as 0, and an empty offer leaves a double space where its type would be. The argument
// is shown still encoded, and the size is not shown.
TEST(DccOffer, LinesShownAboutAnOffer) {
    EXPECT_EQ(DccOfferStatusLine("bob", ParseDccOffer("CHAT chat 3232235521 1024")),
              "*bob DCC CHAT 192.168.0.1 1024 chat");
    EXPECT_EQ(DccOfferStatusLine("bob", ParseDccOffer("send a%20b.txt 167772161 65536 5")),
              "*bob DCC SEND 10.0.0.1 0 a%20b.txt");
    EXPECT_EQ(DccOfferStatusLine("bob", ParseDccOffer("")), "*bob DCC  0.0.0.0 0 ");
    EXPECT_EQ(DccOfferRejectedLine("bob"), "*DCC from bob has parameter error, rejected");
    EXPECT_EQ(DccChatQuestion("bob"), "DCC Chat from bob. Connect?");
}

TEST(DccOffer, LocalHostGivenAsAnAddressNeedsNoLookup) {
    struct Case {
        std::string_view name;
        std::optional<uint32_t> address;
    };
    const Case cases[] = {
        {"10.0.0.1", 167772161u}, {"192.168.0.1", 0xC0A80001},  {"host.example.net", std::nullopt},
        {"10.0.0", std::nullopt}, {"10.0.0.256", std::nullopt}, {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(DottedLocalAddress(c.name), c.address) << c.name;

    EXPECT_EQ(DccLocalAddressLine(167772161u), "DCC Local address: 10.0.0.1");
    EXPECT_EQ(LookingUpLocalHostLine("host.example.net"),
              "Looking up local host ip: host.example.net");
    // The numbers are Winsock error codes, which the functions turn into words for the user.
    EXPECT_EQ(CannotLookupLocalHostLine(10093),
              "Cannot lookup my address: network not initialised");
    EXPECT_EQ(CannotResolveLocalHostLine(11001), "Cannot resolve local host: host not found");
}

}  // namespace
