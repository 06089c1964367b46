/*
 * Checks what the client sends while it logs in by SASL during capability negotiation, against
 * server lines fed in by each test. The rig plays the opening exchange up to the server's ACK, so
 * a test carries on from the line that names the mechanism. What is sent is collected as whole
 * text lines, in order, and compared at the end.
 */
#include "net/cap_negotiation.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "net/line_sender.h"

namespace {

// The lines as the server would read them.
struct SentLines : DroppedLines {
    void AddWord(std::string_view text) override {
        if (!line.empty()) line += ' ';
        line += text;
    }
    void AddTrailing(std::string_view text) override {
        line += " :";
        line += text;
    }
    // std::exchange leaves the line empty, so the next AddWord starts without a leading space.
    void SendLine(bool) override { sent.push_back(std::exchange(line, {})); }
    std::vector<std::string> SendSplitLine() override {
        SendLine(false);
        return {sent.back()};
    }
    void SendBackgroundLine() override { SendLine(false); }
    std::string line;
    std::vector<std::string> sent;
};

struct Rig {
    explicit Rig(SaslSettings sasl, bool tls = true) : caps(lines, {}) {
        caps.Start(sasl, tls, "irc.test:6697");
        Server(":irc.test CAP * LS :sasl");
        Server(":irc.test CAP me ACK :sasl");
    }
    void Server(std::string_view line) {
        CIrcMsg msg;
        DeliverIrcMsg(SplitIrcLine(line, msg), msg, caps);
    }
    // Declared before caps, which is constructed with it: members are built in this order.
    SentLines lines;
    CapNegotiation caps;
};

TEST(Sasl, ExternalAnswersWithAnEmptyResponse) {
    SaslSettings sasl;
    sasl.mechanism = SaslMechanism::kExternal;
    sasl.certFile = "/c.pem";
    Rig rig(sasl);
    rig.Server("AUTHENTICATE +");
    rig.Server(":irc.test 903 me :SASL authentication successful");
    const std::vector<std::string> want{"CAP LS 302", "CAP REQ :sasl", "AUTHENTICATE EXTERNAL",
                                        "AUTHENTICATE +", "CAP END"};
    EXPECT_EQ(rig.lines.sent, want);
    EXPECT_TRUE(rig.caps.loggedIn());
}

TEST(Sasl, LongResponsesGoIn400ByteChunksEndedByPlusWhenExact) {
    // account NUL account NUL password: base64 of 3n bytes is 4n long.
    // The payload is 18 bytes and the password.
    struct Case {
        size_t password;
        std::vector<size_t> chunks;  // the data of each AUTHENTICATE line
    };
    // Password 283 makes 301 bytes, so base64 gives 404 characters: a full line of 400 and one of
    // 4, which ends the response itself. Password 10 makes 28 bytes, padded to ten groups of
    // three, hence 40.
    const Case cases[] = {
        {282, {400, 1}},       // exactly 400: "+" ends it
        {582, {400, 400, 1}},  // exactly 800
        {283, {400, 4}},
        {10, {40}},
    };
    for (const Case& c : cases) {
        SaslSettings sasl;
        sasl.mechanism = SaslMechanism::kPlain;
        sasl.account = "jilles12";  // 8 bytes, twice
        sasl.password.assign(c.password, 'p');
        Rig rig(sasl);
        rig.Server("AUTHENTICATE +");
        std::vector<size_t> got;
        std::string joined;
        for (const std::string& line : rig.lines.sent) {
            // The line naming the mechanism carries no data. 13 is the length of "AUTHENTICATE "
            // with its space, so a closing + counts as a chunk of 1.
            if (line.rfind("AUTHENTICATE ", 0) != 0 || line == "AUTHENTICATE PLAIN") continue;
            got.push_back(line.size() - 13);
            if (line != "AUTHENTICATE +") joined += line.substr(13);
        }
        EXPECT_EQ(joined, Base64("jilles12" + std::string(1, '\0') + "jilles12" +
                                 std::string(1, '\0') + sasl.password));
        EXPECT_EQ(got, c.chunks) << c.password;
    }
}

TEST(Sasl, Base64AsTheStandardGivesIt) {
    EXPECT_EQ(Base64(""), "");
    EXPECT_EQ(Base64("f"), "Zg==");
    EXPECT_EQ(Base64("fo"), "Zm8=");
    EXPECT_EQ(Base64("foobar"), "Zm9vYmFy");
    // The length is given because a plain C string would end at the first NUL: 6 + 1 + 6 + 1 + 6 =
    // 20.
    EXPECT_EQ(Base64(std::string("jilles\0jilles\0sesame", 20)), "amlsbGVzAGppbGxlcwBzZXNhbWU=");
}

}  // namespace
