/*
 * Checks the formatters that turn user-written patterns into a retry nick, a nick prefix and a
 * time text. Retry nicks and times expand the conversions they know and leave the rest as written.
 * A prefix pattern is first validated, and an invalid one is replaced by "[%s] ". Hostile or
 * broken input is part of the tables: unknown conversions, lone percent signs, huge widths,
 * out-of-range times and very long patterns.
 */
#include "settings/formatters.h"

#include <climits>

#include <gtest/gtest.h>

namespace {

TEST(Formatters, Nick2TakesOnlyTheAttemptNumber) {
    struct Case {
        std::string_view format;
        int attempt;
        std::string_view nick;
        // Tells whether the pattern gives a different nick per attempt. "taro%%d" does not, since
        // "%%" is used up as a percent sign before the d is seen.
        bool hasNumber;
    };
    // INT_MIN is included because it has no positive counterpart in int: negating it before
    // printing the digits would overflow.
    const Case cases[] = {
        {"taro%d", 3, "taro3", true},
        {"%d_%d", 12, "12_12", true},
        {"taro", 3, "taro", false},
        {"taro%%d", 3, "taro%d", false},  // "%%" is a percent sign
        {"t%s%n", 3, "t%s%n", false},     // what printf would read memory or write for
        {"t%99999d", 3, "t%99999d", false},
        {"t%-5d", 3, "t%-5d", false},
        {"t%", 3, "t%", false},
        {"%", 3, "%", false},
        {"", 3, "", false},
        {"t%d", -7, "t-7", true},
        {"t%d", INT_MIN, "t-2147483648", true},
        {"\x83\x5e\x83\x8d%d", 1,
         "\x83\x5e\x83\x8d"
         "1",
         true},
    };
    for (const Case& c : cases) {
        // The quotes make an empty pattern visible in a failure message.
        SCOPED_TRACE(testing::Message() << '"' << c.format << "\" " << c.attempt);
        EXPECT_EQ(FormatNick2(c.format, c.attempt), c.nick);
        EXPECT_EQ(HasAttemptNumber(c.format), c.hasNumber);
    }
}

// Valid means exactly one %s, optionally with '-' and a width; "%%" and a lone '%' at the end are
// allowed beside it.
TEST(Formatters, NickPrefixNeedsExactlyOneNickWithAnOptionalWidth) {
    struct Case {
        std::string_view format;
        bool valid;
        std::string_view prefix;  // for the nick "taro"
    };
    // A width pads but never cuts: "%2s" still gives "taro", and "%-10s" adds six spaces after it.
    // An enormous width is limited instead of overflowing.
    const Case cases[] = {
        {"[%s] ", true, "[taro] "},
        {"<%s>", true, "<taro>"},
        {"%s: 100%%", true, "taro: 100%"},
        {"%n%s%x", false, "[taro] "},  // no other conversion, as the setup page says
        {"%s%", true, "taro%"},
        {"", false, "[taro] "},
        {"<nick>", false, "[taro] "},
        {"%s%s", false, "[taro] "},
        {"%s%s%s", false, "[taro] "},
        {"%%s", false, "[taro] "},
        {"%-10s", true, "taro      "},
        {"<%8s>", true, "<    taro>"},
        {"%2s", true, "taro"},
        {"%99999999999999999999s", true, std::string_view("                                                            taro")},
        {"%-s|", true, "taro|"},
        {"%-x%s", false, "[taro] "},
        {"%", false, "[taro] "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(IsValidNickFormat(c.format), c.valid);
        EXPECT_EQ(FormatNickPrefix(c.format, "taro"), c.prefix);
    }
}

// The nick is copied in a single pass, so percent signs inside it are not read as conversions.
TEST(Formatters, NickIsInsertedNotExpanded) {
    EXPECT_EQ(FormatNickPrefix("[%s] ", "%s%n%%"), "[%s%n%%] ");
}

std::tm SampleTime() {
    std::tm t{};
    t.tm_year = 101;  // 2001
    t.tm_mon = 2;     // March
    t.tm_mday = 5;
    t.tm_wday = 1;  // Monday
    // Days before March 5 in 2001: 31 + 28 + 4 = 63. The field counts from 0, so %j prints 064.
    t.tm_yday = 63;
    t.tm_hour = 9;
    t.tm_min = 7;
    t.tm_sec = 3;
    return t;
}

TEST(Formatters, TimeConversions) {
    struct Case {
        std::string_view format;
        std::string_view text;
    };
    // A '#' or '-' after the percent sign drops the padding, so "%#m/%#d" gives "3/5" where
    // "%m/%d" gives "03/05".
    const Case cases[] = {
        {"%H:%M", "09:07"},
        {"-%y%m%d", "-010305"},
        {"%Y/%m/%d %H:%M:%S", "2001/03/05 09:07:03"},
        {"%a %A %b %h %B", "Mon Monday Mar Mar March"},
        {"%j %u %w", "064 1 1"},
        {"%I%p", "09AM"},
        {"[%e]", "[ 5]"},
        {"%#m/%#d %-H:%M", "3/5 9:07"},
        {"%#j", "64"},
        {"%D|%x|%F", "03/05/01|03/05/01|2001-03-05"},
        {"%R|%T|%X", "09:07|09:07:03|09:07:03"},
        {"%c", "03/05/01 09:07:03"},
        {"a%nb%tc", "a\nb\tc"},
        {"100%%", "100%"},
        {"%%H", "%H"},
        {"\x93\xfa%d\x93\xfa",
         "\x93\xfa"
         "05\x93\xfa"},
        // Everything else stays as written.
        {"%s %Q %Ey %Od %z %Z", "%s %Q %Ey %Od %z %Z"},
        {"%99999d", "%99999d"},
        {"%#Q %#", "%#Q %#"},
        {"end%", "end%"},
        {"%", "%"},
        {"", ""},
    };
    const std::tm t = SampleTime();
    for (const Case& c : cases) {
        EXPECT_EQ(FormatTime(c.format, t), c.text) << c.format;
    }
}

// Hours 0 and 12 both print as 12, and the change to PM comes at 12.
TEST(Formatters, TwelveHourClock) {
    struct Case {
        int hour;
        std::string_view text;
    };
    const Case cases[] = {{0, "12AM"},  {1, "01AM"},  {11, "11AM"},
                          {12, "12PM"}, {13, "01PM"}, {23, "11PM"}};
    std::tm t = SampleTime();
    for (const Case& c : cases) {
        t.tm_hour = c.hour;
        EXPECT_EQ(FormatTime("%I%p", t), c.text) << c.hour;
    }
}

TEST(Formatters, TimeFieldsOutOfRangeGiveNoCrash) {
    std::tm t = SampleTime();
    t.tm_mon = 12;
    t.tm_wday = -1;
    t.tm_year = INT_MAX;
    t.tm_hour = -3;
    // Names with an index out of range print "?". The year is 2147483647 + 1900 = 2147485547,
    // which no longer fits in 32 bits, and hour -3 wraps to 9.
    EXPECT_EQ(FormatTime("%b %B %a %A|%Y|%y|%I", t), "? ? ? ?|2147485547|47|09");
    t.tm_year = -2000;  // year -100
    EXPECT_EQ(FormatTime("%Y %y", t), "-100 00");
}

TEST(Formatters, LongFormatsGrowTheOutputOnly) {
    std::string format;
    for (int i = 0; i < 50000; ++i) format += "%Y-";
    format += '%';
    const std::string text = FormatTime(format, SampleTime());
    // Each "%Y-" becomes the five characters "2001-", and the lone '%' at the end adds one.
    EXPECT_EQ(text.size(), 50000u * 5 + 1);
    EXPECT_EQ(text.substr(0, 10), "2001-2001-");
    EXPECT_EQ(text.back(), '%');

    std::string nick2(100000, 'x');
    nick2 += "%d";
    EXPECT_EQ(FormatNick2(nick2, 30), std::string(100000, 'x') + "30");
}

}  // namespace
