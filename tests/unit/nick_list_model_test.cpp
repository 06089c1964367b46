/*
 * Checks the member list of a channel through its public calls: rows by position, lookups by nick,
 * the selection, the events a view relies on, the column widths, and the WHO replies that fill it.
 * New members go on top, so the expected rows read in the reverse order of the calls that added
 * them. EventMirror rebuilds the rows from the events alone, and comparing it with the model shows
 * that a listening view would stay in step. A long random run then compares the model with a plain
 * vector that follows the same rules.
 */
#include "frames/nick_list_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/irc_msg.h"
#include "core/text.h"
#include "frames/nick_who.h"

namespace {

// Gives the nicks in row order, top first. EntryAt is dereferenced without a check because the
// loop stays below RowCount.
std::vector<std::string> Nicks(const NickListModel& model) {
    std::vector<std::string> nicks;
    for (size_t row = 0; row < model.RowCount(); ++row) nicks.push_back(model.EntryAt(row)->nick);
    return nicks;
}

// Every row names a different member, and every member has exactly one row.
void ExpectOneRowPerMember(const NickListModel& model) {
    // The loop below shows that each row finds itself, but not that every entry has a row; the
    // equal counts add that.
    EXPECT_EQ(model.AllEntries().size(), model.RowCount());
    EXPECT_EQ(model.EntryAt(model.RowCount()), nullptr);
    for (size_t row = 0; row < model.RowCount(); ++row) {
        const NickEntry* entry = model.EntryAt(row);
        // Ends this helper before the null entry is dereferenced. It returns only from here, so
        // the calling test goes on after the failure.
        ASSERT_NE(entry, nullptr);
        // Compares addresses, not contents: if two rows held the same nick, Find could return only
        // one of them and the other row would fail here.
        EXPECT_EQ(model.Find(entry->nick), entry) << entry->nick;
        EXPECT_EQ(model.RowOf(entry->nick), row) << entry->nick;
    }
}

// Builds an entry as a WHO reply would give it. Real name, server and two hops are all set, so it
// differs visibly from what AddNick leaves, where these are empty or zero.
NickEntry WhoEntry(std::string nick, std::string server, bool op) {
    NickEntry e;
    e.address = "u-" + nick + "@host.example.jp";
    e.mask = nick + "!" + e.address;
    // The address and the mask are built from the parameter before this move empties it; the real
    // name further down therefore reads e.nick.
    e.nick = std::move(nick);
    e.server = std::move(server);
    e.realName = "real " + e.nick;
    e.isOperator = op;
    e.hops = 2;
    return e;
}

// Mirrors the rows from the events alone, the way a view would, and checks
// each "about to" event against the rows as they still stand.
struct EventMirror {
    // Only a reference, so the model must outlive the mirror. When the model already has members,
    // rows has to start as a copy of them, or the first position checks would fail.
    const NickListModel& model;
    std::vector<std::string> rows;
    std::vector<std::pair<NickListEvent, size_t>> events;

    void operator()(NickListEvent event, size_t row) {
        // Recorded before the switch, so events that fall to the default branch and move no rows
        // are still in the list that tests compare.
        events.emplace_back(event, row);
        switch (event) {
            case NickListEvent::kRowAboutToBeInserted:
                // The model must not have grown yet: its count still equals that of the mirror,
                // which adds the row only at kRowInserted.
                EXPECT_EQ(model.RowCount(), rows.size());
                break;
            case NickListEvent::kRowInserted:
                // A row equal to the size is allowed, as it means inserting at the end. Anything
                // beyond would make an invalid iterator below, so the assertion leaves the
                // handler.
                ASSERT_LE(row, rows.size());
                rows.insert(rows.begin() + static_cast<ptrdiff_t>(row), model.EntryAt(row)->nick);
                break;
            case NickListEvent::kRowAboutToBeRemoved:
                ASSERT_LT(row, rows.size());
                // The leaving member must still be readable at its row when this event arrives.
                EXPECT_EQ(model.EntryAt(row)->nick, rows[row]);
                break;
            case NickListEvent::kRowRemoved:
                ASSERT_LT(row, rows.size());
                rows.erase(rows.begin() + static_cast<ptrdiff_t>(row));
                break;
            case NickListEvent::kRowChanged:
                ASSERT_LT(row, rows.size());
                rows[row] = model.EntryAt(row)->nick;
                break;
            case NickListEvent::kReset:
                // Emptied without asking the model: a reset stands for a cleared list, and members
                // that come afterwards are announced row by row.
                rows.clear();
                break;
            case NickListEvent::kReordered:
                // The event says nothing about which row went where, so all rows are read again.
                rows = Nicks(model);
                break;
            default:
                break;
        }
    }
};

TEST(NickListModel, AddNickPutsAFreshMemberOnTop) {
    NickListModel model;
    model.AddNick("taro", "t@a.example.jp");
    model.AddNick("hanako", "h@b.example.jp");
    model.AddNick("Jiro", "");
    EXPECT_EQ(Nicks(model), (std::vector<std::string>{"Jiro", "hanako", "taro"}));
    EXPECT_EQ(*model.Find("taro"),
              (NickEntry{"taro", "t@a.example.jp", "", "", false, 0, "taro!t@a.example.jp"}));
    // With no address known the mask still gets its separator, and ends in it.
    EXPECT_EQ(model.Find("Jiro")->mask, "Jiro!");
    ExpectOneRowPerMember(model);
}

TEST(NickListModel, LookupsFoldAsciiLettersOnly) {
    struct Case {
        std::string_view listed, asked;
        bool found;
    };
    const Case cases[] = {
        {"Taro", "tARO", true},
        {"[Taro]", "[taro]", true},
        {"[taro]", "{taro}", false},  // no bracket folding
        {"a\\b", "a|b", false},
        {"x^", "x~", false},
        {"\x83\x5e\x83\x8d\x83\x45", "\x83\x5e\x83\x8d\x83\x45", true},  // Shift-JIS, byte-exact
        {"\xc1\xdd", "\xe1\xfd", false},  // half-width katakana are not letters
        {"taro", "taro ", false},
        {"taro", "tar", false},
        {"taro", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.listed << "\" asked as \"" << c.asked << '"');
        NickListModel model;
        model.AddNick("other", "o@h");
        model.AddNick(c.listed, "u@h");
        EXPECT_EQ(model.ContainsNick(c.asked), c.found);
        EXPECT_EQ(model.Find(c.asked) != nullptr, c.found);
        // The listed nick was added after "other" and so sits on top, in row 0.
        EXPECT_EQ(model.RowOf(c.asked), c.found ? std::optional<size_t>(0) : std::nullopt);
        model.SetOperator(c.asked, true);
        // Read through the listed spelling, which always finds the member. The flag then shows
        // whether the asked spelling reached it, and a miss must leave it false.
        EXPECT_EQ(model.Find(c.listed)->isOperator, c.found);
        model.RemoveNick(c.asked);
        // A hit leaves only "other", a miss leaves both.
        EXPECT_EQ(model.RowCount(), c.found ? 1u : 2u);
        EXPECT_TRUE(model.ContainsNick("other"));
    }
}

// A member listed again (a JOIN or WHO reply for someone already there,
// in any letter case) must not leave a second row behind.
TEST(NickListModel, AListedMemberIsUpdatedInItsRow) {
    struct Case {
        const char* name;
        void (*apply)(NickListModel&);
        NickEntry expected;
    };
    const Case cases[] = {
        {"AddNick", [](NickListModel& m) { m.AddNick("b", "new@h"); },
         NickEntry{"b", "new@h", "", "", false, 0, "b!new@h"}},
        {"AddNick in other case", [](NickListModel& m) { m.AddNick("B", "new@h"); },
         NickEntry{"B", "new@h", "", "", false, 0, "B!new@h"}},
        {"UpdateEntry in other case",
         [](NickListModel& m) { m.UpdateEntry(WhoEntry("B", "irc2.example.jp", false)); },
         WhoEntry("B", "irc2.example.jp", false)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NickListModel model;
        model.AddNick("a", "a@h");
        // The member starts as an operator with server, real name and hops, so the AddNick cases
        // show that a new JOIN wipes these fields and does not merge with them.
        model.UpdateEntry(WhoEntry("b", "irc.example.jp", true));
        model.AddNick("c", "c@h");
        EventMirror mirror{model, Nicks(model), {}};
        model.SetListener(std::ref(mirror));
        c.apply(model);
        ASSERT_EQ(model.RowCount(), 3u);
        EXPECT_EQ(*model.EntryAt(1), c.expected);
        // Exactly one change event, for row 1 of c, b, a. Taking the row out and putting it back
        // would end with the same rows but send other events.
        EXPECT_EQ(mirror.events, (decltype(mirror.events){{NickListEvent::kRowChanged, 1}}));
        EXPECT_EQ(mirror.rows, Nicks(model));
        ExpectOneRowPerMember(model);
    }
}

TEST(NickListModel, RenameKeepsTheRowAndEverythingButTheNick) {
    NickListModel model;
    model.AddNick("a", "a@h");
    model.UpdateEntry(WhoEntry("taro", "irc.example.jp", true));
    model.AddNick("c", "c@h");
    const NickEntry before = *model.Find("taro");

    // The old nick is given in another letter case, so the rename has to look it up in the same
    // folded way as Find.
    model.RenameNick("TARO", "jiro");
    NickEntry expected = before;
    expected.nick = "jiro";
    EXPECT_EQ(*model.EntryAt(1), expected);  // the mask still says taro
    EXPECT_FALSE(model.ContainsNick("taro"));
    // The old nick must no longer lead to the renamed member: removing it has no effect, and the
    // count stays at three.
    model.RemoveNick("taro");
    EXPECT_EQ(model.RowCount(), 3u);

    // Old and new nick fold to the same key here. Treated as a clash with a listed nick, the
    // rename would drop the very member it renames.
    model.RenameNick("jiro", "Jiro");  // letter case only
    EXPECT_EQ(model.EntryAt(1)->nick, "Jiro");
    EXPECT_EQ(model.RowCount(), 3u);
    ExpectOneRowPerMember(model);

    model.RemoveNick("jiro");
    EXPECT_EQ(Nicks(model), (std::vector<std::string>{"c", "a"}));
}

TEST(NickListModel, RenameOntoAListedNickDropsThatMembersRow) {
    NickListModel model;
    model.AddNick("a", "a@h");
    model.AddNick("b", "b@h");
    model.AddNick("c", "c@h");
    EventMirror mirror{model, Nicks(model), {}};
    model.SetListener(std::ref(mirror));

    // The rows are c, b, a. The b in row 1 is dropped and the renamed member moves up from row 2
    // to row 1; the address a@h shows that it is the old a that stayed.
    model.RenameNick("a", "B");
    EXPECT_EQ(Nicks(model), (std::vector<std::string>{"c", "B"}));
    EXPECT_EQ(model.Find("b")->address, "a@h");
    EXPECT_EQ(mirror.rows, Nicks(model));
    ExpectOneRowPerMember(model);
}

TEST(NickListModel, OperationsOnNothingChangeNothing) {
    struct Case {
        const char* name;
        void (*apply)(NickListModel&);
    };
    const Case cases[] = {
        {"remove unknown", [](NickListModel& m) { m.RemoveNick("zz"); }},
        {"rename unknown", [](NickListModel& m) { m.RenameNick("zz", "a"); }},
        {"rename to empty", [](NickListModel& m) { m.RenameNick("a", ""); }},
        {"operator unknown", [](NickListModel& m) { m.SetOperator("zz", true); }},
        {"operator unchanged", [](NickListModel& m) { m.SetOperator("b", true); }},
        {"add empty nick", [](NickListModel& m) { m.AddNick("", "x@h"); }},
        {"update empty nick", [](NickListModel& m) { m.UpdateEntry(WhoEntry("", "s", true)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NickListModel model;
        model.AddNick("a", "a@h");
        // Listed as an operator already, which is what makes the "operator unchanged" case a call
        // with no effect.
        model.UpdateEntry(WhoEntry("b", "irc.example.jp", true));
        // A copy by value, so it cannot change along with the model.
        const auto before = model.AllEntries();
        std::vector<NickListEvent> events;
        model.SetListener([&](NickListEvent e, size_t) { events.push_back(e); });
        c.apply(model);
        EXPECT_EQ(model.AllEntries(), before);
        EXPECT_EQ(Nicks(model), (std::vector<std::string>{"b", "a"}));
        EXPECT_TRUE(events.empty());
    }
}

TEST(NickListModel, SetOperatorRedrawsTheRowOnlyOnAChange) {
    NickListModel model;
    model.AddNick("a", "a@h");
    model.AddNick("b", "b@h");
    std::vector<std::pair<NickListEvent, size_t>> events;
    model.SetListener([&](NickListEvent e, size_t row) { events.emplace_back(e, row); });
    model.SetOperator("A", true);
    model.SetOperator("a", true);
    model.SetOperator("a", false);
    EXPECT_FALSE(model.Find("a")->isOperator);
    // Three calls but two events: the second call sets a flag that is already set. The row is 1
    // because b was added later and lies above.
    EXPECT_EQ(events,
              (decltype(events){{NickListEvent::kRowChanged, 1}, {NickListEvent::kRowChanged, 1}}));
}

TEST(NickListModel, BulkLoadAfterClearAndLateJoinOnTop) {
    NickListModel model;
    model.AddNick("old", "o@h");
    std::vector<NickListEvent> events;
    model.SetListener([&](NickListEvent e, size_t) { events.push_back(e); });

    model.BeginUpdate();
    EXPECT_TRUE(model.IsUpdating());
    model.ClearNicks();
    EXPECT_EQ(model.RowCount(), 0u);
    EXPECT_FALSE(model.ContainsNick("old"));
    model.UpdateEntry(WhoEntry("a", "s", false));
    model.UpdateEntry(WhoEntry("b", "s", false));
    model.EndUpdate();
    EXPECT_FALSE(model.IsUpdating());
    model.AddNick("late", "l@h");

    EXPECT_EQ(Nicks(model), (std::vector<std::string>{"late", "b", "a"}));
    using E = NickListEvent;
    // Rows are announced one at a time even between BeginUpdate and EndUpdate, and kUpdateEnded
    // comes once after them. The late member follows with a pair of its own.
    EXPECT_EQ(events, (std::vector<E>{E::kAboutToReset, E::kReset, E::kRowAboutToBeInserted,
                                      E::kRowInserted, E::kRowAboutToBeInserted, E::kRowInserted,
                                      E::kUpdateEnded, E::kRowAboutToBeInserted, E::kRowInserted}));
}

TEST(NickListModel, SortingIsOnceAndLaterMembersGoOnTop) {
    NickListModel model;
    model.UpdateEntry(WhoEntry("d", "s1", false));
    model.UpdateEntry(WhoEntry("b", "s2", false));
    model.UpdateEntry(WhoEntry("c", "s1", false));
    model.UpdateEntry(WhoEntry("a", "s2", false));
    // Before the sort the rows are a, c, b, d. Comparing servers only, s1 takes c and d and s2
    // takes a and b, each pair in the order it had.
    model.SortRows([](const NickEntry& x, const NickEntry& y) { return x.server < y.server; });
    EXPECT_EQ(Nicks(model), (std::vector<std::string>{"c", "d", "a", "b"}));  // ties keep order
    ExpectOneRowPerMember(model);

    // The comparison is not kept: e goes on top like any newcomer, and taking d out leaves the
    // other sorted rows in their order.
    model.AddNick("e", "e@h");
    model.RemoveNick("d");
    EXPECT_EQ(Nicks(model), (std::vector<std::string>{"e", "c", "a", "b"}));
    ExpectOneRowPerMember(model);
}

// The selection belongs to members: every change of the list either keeps a
// member's mark or takes it away with the member, and the listener hears of
// it exactly when the chosen members differ.
TEST(NickListModelSelection, FollowsTheMembersThroughEveryChange) {
    using Model = NickListModel;
    // Each case starts from the same four members and two marks, makes its calls, and gives the
    // marked nicks from the top row down. The count of events matters as much as the marks: a
    // change that leaves the same members chosen must be silent.
    struct Case {
        const char* name;
        void (*apply)(Model&);
        std::vector<std::string> selected;  // in row order afterwards
        int told;                           // kSelectionChanged events
    };
    // Rows d, c, b, a; b and d selected.
    const Case cases[] = {
        {"a member joins on top", [](Model& m) { m.AddNick("e", "e@h"); }, {"d", "b"}, 0},
        {"JOIN of a listed member", [](Model& m) { m.AddNick("B", "new@h"); }, {"d", "B"}, 0},
        {"WHO reply for a selected member",
         [](Model& m) { m.UpdateEntry(WhoEntry("b", "s", true)); },
         {"d", "b"},
         0},
        {"operator mark", [](Model& m) { m.SetOperator("b", true); }, {"d", "b"}, 0},
        {"selected member changes nick",
         [](Model& m) { m.RenameNick("b", "bee"); },
         {"d", "bee"},
         0},
        {"only the case changes", [](Model& m) { m.RenameNick("b", "B"); }, {"d", "B"}, 0},
        {"unselected takes a selected member's nick",
         [](Model& m) { m.RenameNick("a", "b"); },
         {"d"},
         1},
        {"selected takes an unselected member's nick",
         [](Model& m) { m.RenameNick("b", "c"); },
         {"d", "c"},
         0},
        {"selected member parts", [](Model& m) { m.RemoveNick("D"); }, {"b"}, 1},
        {"unselected member parts", [](Model& m) { m.RemoveNick("c"); }, {"d", "b"}, 0},
        {"parts and joins again",
         [](Model& m) {
             // The mark goes with the member, so the b that joins again is a new, unmarked one.
             // Only the removal is told.
             m.RemoveNick("b");
             m.AddNick("b", "b@h");
         },
         {"d"},
         1},
        {"the freed place goes to a newcomer",
         [](Model& m) {
             // Each removal takes one chosen member away, hence two events. The newcomers must not
             // inherit the marks, even if they reuse the storage.
             m.RemoveNick("b");
             m.RemoveNick("d");
             m.AddNick("x", "x@h");
             m.AddNick("y", "y@h");
         },
         {},
         2},
        {"sorted",
         [](Model& m) {
             // The rows become a, b, c, d, so the same two members are reported in the opposite
             // order, without an event.
             m.SortRows([](const NickEntry& x, const NickEntry& y) { return x.nick < y.nick; });
         },
         {"b", "d"},
         0},
        {"refilled by WHO: chosen again as they come back",
         [](Model& m) {
             // Clearing inside an update remembers the chosen nicks. The three events are the
             // clear, the return of B and the return of d; B is recognised although its case
             // differs from the b that was chosen.
             m.BeginUpdate();
             m.ClearNicks();
             for (const char* nick : {"a", "B", "c", "d"})
                 m.UpdateEntry(WhoEntry(nick, "s", false));
             m.EndUpdate();
         },
         {"d", "B"},
         3},
        {"refill: one parts, one changes nick before their replies",
         [](Model& m) {
             m.BeginUpdate();
             m.ClearNicks();
             // No rows exist at this point, yet both calls must act on the remembered nicks: b is
             // forgotten and d is carried on as dee. When the replies come only dee is marked,
             // which makes one event after that of the clear.
             m.RemoveNick("b");
             m.RenameNick("d", "dee");
             for (const char* nick : {"a", "b", "c", "dee"})
                 m.UpdateEntry(WhoEntry(nick, "s", false));
             m.EndUpdate();
         },
         {"dee"},
         2},
        {"refill: an unchosen member takes a chosen one's nick before the replies",
         [](Model& m) {
             m.BeginUpdate();
             m.ClearNicks();
             // The nick b now belongs to a member that was not chosen, so the mark remembered
             // under it has to go. Otherwise the reply for b would select the wrong member.
             m.RenameNick("a", "b");  // the chosen b has gone
             m.UpdateEntry(WhoEntry("b", "s", false));
             m.UpdateEntry(WhoEntry("d", "s", false));
             m.EndUpdate();
         },
         {"d"},
         2},
        {"refill: not back when it ends, or chosen anew meanwhile",
         [](Model& m) {
             m.BeginUpdate();
             m.ClearNicks();
             m.UpdateEntry(WhoEntry("c", "s", false));
             // A new choice during the refill replaces the remembered one, so d comes back
             // unmarked. The two events are the clear and this call; b, which joins after the end,
             // gets no mark either.
             m.SelectRows({0});
             m.UpdateEntry(WhoEntry("d", "s", false));
             m.EndUpdate();
             m.AddNick("b", "b@h");
         },
         {"c"},
         2},
        {"cleared (kicked, disconnected), then filled",
         [](Model& m) {
             // The order of these two calls decides: a clear outside an update forgets the
             // selection for good, so b and d return unmarked and only the clear is told.
             m.ClearNicks();
             m.BeginUpdate();
             for (const char* nick : {"b", "d"}) m.UpdateEntry(WhoEntry(nick, "s", false));
             m.EndUpdate();
         },
         {},
         1},
        {"unknown nick selected", [](Model& m) { m.SetSelected("zz", true); }, {"d", "b"}, 0},
        {"selected again", [](Model& m) { m.SetSelected("B", true); }, {"d", "b"}, 0},
        {"deselected", [](Model& m) { m.SetSelected("d", false); }, {"b"}, 1},
        {"rows chosen anew",
         [](Model& m) {
             // Row 3 is a and row 0 is d. The repeated 3 counts once, 9 lies past the last row and
             // is ignored, and b loses its mark; the whole call makes a single event.
             m.SelectRows({3, 0, 3, 9});
         },
         {"d", "a"},
         1},
        {"the same rows chosen",
         [](Model& m) {
             // These are the rows of b and d, which are chosen already. The order in which they
             // are given makes no difference, so nothing is told.
             m.SelectRows({2, 0});
         },
         {"d", "b"},
         0},
        {"nothing chosen", [](Model& m) { m.ClearSelection(); }, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Model model;
        for (const char* nick : {"a", "b", "c", "d"}) model.AddNick(nick, std::string(nick) + "@h");
        // Both marks are set before the listener is attached, so the count holds only what the
        // case itself causes.
        model.SetSelected("b", true);
        model.SetSelected("d", true);
        int told = 0;
        model.SetListener([&](NickListEvent e, size_t) {
            if (e == NickListEvent::kSelectionChanged) ++told;
        });
        c.apply(model);
        EXPECT_EQ(model.SelectedNicks(), c.selected);
        EXPECT_EQ(told, c.told);
        EXPECT_EQ(model.SelectedCount(), c.selected.size());
        std::vector<size_t> rows;
        for (const std::string& nick : c.selected) {
            EXPECT_TRUE(model.IsSelected(nick)) << nick;
            rows.push_back(*model.RowOf(nick));
        }
        // Compared as an ordered list, so SelectedRows must give the rows from the top down, as
        // SelectedNicks does.
        EXPECT_EQ(model.SelectedRows(), rows);
        const NickEntry* first = model.FirstSelected();
        EXPECT_EQ(first ? first->nick : "", c.selected.empty() ? "" : c.selected.front());
        // Asks about every member, so that a mark left on one outside the expected list is noticed
        // too.
        for (size_t row = 0; row < model.RowCount(); ++row) {
            const std::string& nick = model.EntryAt(row)->nick;
            const bool chosen =
                std::find(c.selected.begin(), c.selected.end(), nick) != c.selected.end();
            EXPECT_EQ(model.IsSelected(nick), chosen) << nick;
        }
        ExpectOneRowPerMember(model);
    }
}

// The change comes after the rows it follows from, so a view that takes the
// selection again when told finds the rows already as they stand.
TEST(NickListModelSelection, IsToldAfterTheRowEvents) {
    NickListModel model;
    model.AddNick("a", "a@h");
    model.AddNick("b", "b@h");
    model.SetSelected("a", true);
    std::vector<NickListEvent> events;
    model.SetListener([&](NickListEvent e, size_t) { events.push_back(e); });
    model.RemoveNick("a");
    model.SetSelected("b", true);
    model.ClearNicks();
    using E = NickListEvent;
    // Removing the chosen a gives the first three events, marking b the fourth, and clearing with
    // b marked the last three. In both cases the selection event closes the group.
    EXPECT_EQ(events, (std::vector<E>{E::kRowAboutToBeRemoved, E::kRowRemoved, E::kSelectionChanged,
                                      E::kSelectionChanged, E::kAboutToReset, E::kReset,
                                      E::kSelectionChanged}));
}

// A plain vector with linear searches, newest first, against the model under
// a long run of random operations; large enough for the order's compaction
// to happen many times.
TEST(NickListModel, AgreesWithASimpleListUnderRandomOperations) {
    // The seed is fixed and the generator's sequence is set by the standard, so a failure repeats
    // at the same step.
    std::mt19937 rng(20240607);
    std::vector<std::string> pool;
    for (int i = 0; i < 400; ++i) pool.push_back("Nick" + std::to_string(i) + "[x]");
    // About one nick in three comes in lower case, so the same member is often addressed by a
    // different spelling. The brackets in the pool's nicks stay as they are.
    auto pick = [&] {
        std::string nick = pool[rng() % pool.size()];
        if (rng() % 3 == 0) nick = AsciiLowerCopy(nick);
        return nick;
    };

    NickListModel model;
    EventMirror mirror{model, {}, {}};
    model.SetListener(std::ref(mirror));
    std::vector<NickEntry> ref;
    auto find = [&](std::string_view nick) {
        return std::find_if(ref.begin(), ref.end(),
                            [&](const NickEntry& e) { return EqualsNoCase(e.nick, nick); });
    };
    // The rule shared by AddNick and UpdateEntry: an entry for a listed nick replaces it in place,
    // any other goes to the front. The lookup comes before the move, while e.nick is still filled.
    auto file = [&](NickEntry e) {
        auto it = find(e.nick);
        if (it != ref.end())
            *it = std::move(e);
        else
            ref.insert(ref.begin(), std::move(e));
    };

    for (int step = 0; step < 16000; ++step) {
        // Phases of growth and of shrinking, so that removed rows pile up
        // between sorts and clears.
        const bool shrinking = (step / 2000) % 2 == 1;
        unsigned op = rng() % 1000;
        // While shrinking, draws below 500, which would add or update, are moved to 500 to 799,
        // the range of removals: 499 becomes 500 + 199 = 699. Draws from 500 up keep their
        // meaning.
        if (shrinking && op < 500) op = 500 + op % 300;
        // Now 0 to 99, read as percentages: in a growing phase 35 add, 15 update, 30 remove, 10
        // rename and 8 set the operator flag. The last two sort or clear, and only one time in
        // ten.
        op /= 10;
        if (op < 35) {
            const std::string nick = pick();
            const std::string address = "u" + std::to_string(step) + "@h";
            model.AddNick(nick, address);
            file(NickEntry{nick, address, "", "", false, 0, nick + "!" + address});
        } else if (op < 50) {
            NickEntry e = WhoEntry(pick(), "s" + std::to_string(step % 7), step % 2 == 0);
            model.UpdateEntry(e);
            file(std::move(e));
        } else if (op < 80) {
            const std::string nick = pick();
            model.RemoveNick(nick);
            if (auto it = find(nick); it != ref.end()) ref.erase(it);
        } else if (op < 90) {
            const std::string from = pick(), to = pick();
            model.RenameNick(from, to);
            if (find(from) != ref.end()) {
                // A rename that changes only letter case finds the member itself under the new
                // nick; without the first condition it would be erased.
                if (auto other = find(to); !EqualsNoCase(from, to) && other != ref.end())
                    ref.erase(other);
                // Looked up again, because the erase above may have moved the member and
                // invalidated iterators.
                find(from)->nick = to;
            }
        } else if (op < 98) {
            const std::string nick = pick();
            const bool flag = rng() % 2;
            model.SetOperator(nick, flag);
            if (auto it = find(nick); it != ref.end()) it->isOperator = flag;
        } else if (op < 99 && rng() % 10 == 0) {
            auto less = [](const NickEntry& a, const NickEntry& b) {
                return a.address < b.address;
            };
            model.SortRows(less);
            // Must be the stable sort, since SortRows keeps members that compare equal in their
            // order.
            std::stable_sort(ref.begin(), ref.end(), less);
        } else if (op == 99 && rng() % 10 == 0) {
            model.ClearNicks();
            ref.clear();
        }

        ASSERT_EQ(model.RowCount(), ref.size()) << "step " << step;
        // One more than the size keeps the modulo from being zero for an empty list. A probe equal
        // to the size checks no row.
        const size_t probe = rng() % (ref.size() + 1);
        if (probe < ref.size()) {
            ASSERT_EQ(*model.EntryAt(probe), ref[probe]) << "step " << step;
            // RowOf must undo EntryAt: the nick found in a row has to lead back to that row.
            ASSERT_EQ(model.RowOf(ref[probe].nick), probe) << "step " << step;
        }
        // Comparing every row is costly, so it is done every 500 steps; between them the single
        // random probe watches the list.
        if (step % 500 == 0) {
            std::vector<NickEntry> rows;
            for (size_t r = 0; r < model.RowCount(); ++r) rows.push_back(*model.EntryAt(r));
            ASSERT_EQ(rows, ref) << "step " << step;
            ASSERT_EQ(mirror.rows, Nicks(model)) << "step " << step;
        }
    }
    // The last full comparison in the loop is at step 15500, so the events of the remaining steps
    // are checked here.
    ASSERT_EQ(mirror.rows, Nicks(model));
}

TEST(NickColumns, KindsGiveCaptionWidthAndText) {
    const NickEntry e = WhoEntry("taro", "irc.example.jp", false);
    struct Case {
        int kind;
        std::string_view caption;
        int width;
        std::string_view text;
    };
    // The last two kinds lie just outside the range 0 to 3, one on each side, and must give the
    // placeholder and not read past a table.
    const Case cases[] = {
        {0, "Nick", 40, "taro"},
        {1, "Address", 80, "u-taro@host.example.jp"},
        {2, "Name", 80, "real taro"},
        {3, "Server", 80, "irc.example.jp"},
        {4, "?", 10, "?"},
        {-1, "?", 10, "?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(NickColumnCaption(c.kind), c.caption);
        EXPECT_EQ(NickColumnDefaultWidth(c.kind), c.width);
        EXPECT_EQ(NickCellText(e, c.kind), c.text);
    }
}

TEST(NickColumns, WidthsKeepTheWidestTextSeen) {
    // Address first: that column carries the mark.
    NickListModel model({1, 0, 3}, [](std::string_view text) { return int(text.size()) * 6; });
    // With no members the widths are the defaults of the kinds in column order: address, nick,
    // server.
    EXPECT_EQ(model.ColumnWidths(), (std::vector<int>{80, 40, 80}));

    model.AddNick("short", "a@b");
    EXPECT_EQ(model.ColumnWidths(), (std::vector<int>{80, 40, 80}));

    model.AddNick("abcdefghij", "user@host.example.jp");  // 20 and 10 bytes
    // Only the first column adds 18 for the mark: 20 * 6 + 18 = 138, while the nick takes 10 * 6 =
    // 60. No server is known yet, so the third stays at its default.
    EXPECT_EQ(model.ColumnWidths(), (std::vector<int>{20 * 6 + 18, 60, 80}));

    // A WHO reply for a member known from JOIN widens the server column.
    NickEntry who = WhoEntry("short", "irc.very-long-name.example.jp", false);
    model.UpdateEntry(who);
    // The server has 29 bytes, so 29 * 6 = 174 exceeds the default of 80.
    EXPECT_EQ(model.ColumnWidths()[2], int(who.server.size()) * 6);

    model.RenameNick("short", "a-much-longer-nick");
    // Here 18 is the length of the new nick in bytes, not the room for the mark: 18 * 6 = 108.
    EXPECT_EQ(model.ColumnWidths()[1], 18 * 6);

    const std::vector<int> widest = model.ColumnWidths();
    // The widths only grow: neither losing a member with wide text nor emptying the list may
    // narrow a column.
    model.RemoveNick("abcdefghij");
    model.ClearNicks();
    EXPECT_EQ(model.ColumnWidths(), widest);
}

CIrcMsg Parse(std::string_view line) {
    CIrcMsg msg;
    SplitIrcLine(line, msg);
    return msg;
}

TEST(NickWho, TakesTheMemberFromTheReply) {
    struct Case {
        std::string_view line;
        std::optional<NickEntry> entry;
    };
    // Some second bytes of these characters are ASCII values, such as 0x5e and 0x45, so the parser
    // has to pass the bytes through unchanged.
    const std::string sjisNick = "\x83\x5e\x83\x8d\x83\x45";  // three katakana
    const std::string sjisName = "\x91\xbe\x98\x59";
    const std::string sjisLine =
        ":irc 352 me #c tarou h.jp irc.jp " + sjisNick + " H :0 " + sjisName;
    // The hop count is read as far as its digits go: "12x" gives 12, "x" and "-3" give 0, and a
    // number too large stops at INT_MAX. Blanks before the real name are dropped, those inside and
    // after it stay. A reply without a nick gives no entry, but one that lacks only the flags or
    // the last field does.
    const Case cases[] = {
        {":irc.example.jp 352 me #seltra taro host.example.jp irc.example.jp Taro H@ :2 Taro "
         "Yamada",
         NickEntry{"Taro", "taro@host.example.jp", "irc.example.jp", "Taro Yamada", true, 2,
                   "Taro!taro@host.example.jp", "o"}},
        // G: away.
        {":s 352 me #c u h s n G :0 r",
         NickEntry{"n", "u@h", "s", "r", false, 0, "n!u@h", "", true}},
        {":s 352 me #c u h s n H*@ :1 r", NickEntry{"n", "u@h", "s", "r", true, 1, "n!u@h", "o"}},
        {":s 352 me #c u h s n H+ :1 r", NickEntry{"n", "u@h", "s", "r", false, 1, "n!u@h", "v"}},
        // Every rank with multi-prefix, highest first.
        {":s 352 me #c u h s n G+@ :1 r",
         NickEntry{"n", "u@h", "s", "r", true, 1, "n!u@h", "ov", true}},
        // Hop counts that are not numbers, and the spaces around the name.
        {":s 352 me #c u h s n H :x real", NickEntry{"n", "u@h", "s", "real", false, 0, "n!u@h"}},
        {":s 352 me #c u h s n H :12x   two  spaces ",
         NickEntry{"n", "u@h", "s", "two  spaces ", false, 12, "n!u@h"}},
        {":s 352 me #c u h s n H :-3 r", NickEntry{"n", "u@h", "s", "r", false, 0, "n!u@h"}},
        {":s 352 me #c u h s n H :99999999999 r",
         NickEntry{"n", "u@h", "s", "r", false, INT_MAX, "n!u@h"}},
        // Short replies.
        {":s 352 me #c u h s n H", NickEntry{"n", "u@h", "s", "", false, 0, "n!u@h"}},
        {":s 352 me #c u h s n :", NickEntry{"n", "u@h", "s", "", false, 0, "n!u@h"}},
        {":s 352 me #c u h s :0 r", std::nullopt},
        {":s 352 me", std::nullopt},
        {":s 352", std::nullopt},
        {sjisLine,
         NickEntry{sjisNick, "tarou@h.jp", "irc.jp", sjisName, false, 0, sjisNick + "!tarou@h.jp"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::optional<WhoReply> reply = ParseWhoReply(Parse(c.line));
        // From here on either both have a value or neither has, so the one check below covers both
        // dereferences.
        ASSERT_EQ(reply.has_value(), c.entry.has_value());
        if (!reply) continue;
        EXPECT_EQ(reply->entry, *c.entry);
    }
    EXPECT_EQ(ParseWhoReply(Parse(":s 352 me #seltra u h s n H :0 r"))->channel, "#seltra");
    // A server that gives unique IDs puts the member's server ID after the
    // hop count; the real name follows it.
    ServerFeatures withIds;
    withIds.serverIds = true;
    const char* idLine = ":irc2.test 352 me #c ~u 127.0.0.1 irc2.test n H :0 001A raw client";
    EXPECT_EQ(ParseWhoReply(Parse(idLine), withIds)->entry.realName, "raw client");
    // The same line without the feature: the ID cannot be told from the name and stays part of it.
    EXPECT_EQ(ParseWhoReply(Parse(idLine))->entry.realName, "001A raw client");
    // With an ID and nothing after it the real name is empty; the ID must not take its place.
    EXPECT_EQ(ParseWhoReply(Parse(":s 352 me #c u h s n H :0 001A"), withIds)->entry.realName, "");
}

TEST(NickWho, RepliesFillInMembersKnownFromJoin) {
    NickListModel model;
    model.AddNick("late", "l@h");
    const char* lines[] = {
        ":s 352 me #c l h irc.example.jp Late H@ :1 Late Comer",
        ":s 352 me #c u h irc.example.jp other G :0 Other",
        ":s 352 me #c u h irc.example.jp",  // no nick: skipped
        ":s 352 me #c u h irc.example.jp \x82\xa0 H :x name",
    };
    for (const char* line : lines) {
        if (auto reply = ParseWhoReply(Parse(line))) model.UpdateEntry(std::move(reply->entry));
    }
    // Late was listed first and is updated in its row, so it ends at the bottom with the spelling
    // of the reply. The other two are new and go on top, the last reply highest.
    EXPECT_EQ(Nicks(model), (std::vector<std::string>{"\x82\xa0", "other", "Late"}));
    const NickEntry* late = model.Find("late");
    EXPECT_EQ(late->server, "irc.example.jp");
    EXPECT_EQ(late->realName, "Late Comer");
    EXPECT_TRUE(late->isOperator);
    ExpectOneRowPerMember(model);
}

}  // namespace
