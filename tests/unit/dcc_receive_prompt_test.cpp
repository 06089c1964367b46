/*
 * Drives DccReceivePrompt through fakes: a hand-moved clock, an in-memory file table and a view
 * that records what it is told. A test builds a Rig, adjusts settings, files or places, then calls
 * Show, which builds the prompt and gives it an offer. After that the test plays the user by
 * writing into the view's fields and calling the prompt's On... handlers, or by advancing the
 * clock. Results are read from the recorded requests, the changed settings, the save count and the
 * view's destroy requests.
 */
#include "frames/dcc_receive_prompt.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "fake_platform.h"
#include "fake_transfer_files.h"
#include "recording_views.h"

namespace {

// The callbacks capture this and env and setup hold pointers to sibling members, so a Rig must
// stay where it was built; a copy would still report into the original.
struct Rig {
    explicit Rig(int32_t autoReceive = 0, std::string directory = "/dl") {
        settings.DccReceive.Directory = std::move(directory);
        settings.DccReceive.AutoReceive = autoReceive;
        env.timers = &clock;
        env.files = &files;
        setup.settings = &settings;
        setup.saveSettings = [this] { ++saves; };
        setup.places = {false, "/prog/", "/home/u/Downloads"};
        // An accepted offer ends up in this list and no transfer runs, so a test can check exactly
        // what would have been received.
        setup.startReceive = [this](const DccReceiveRequest& r) { requests.push_back(r); };
    }
    // The prompt is built here and not in the constructor, so that a test can still change setup,
    // settings or files beforehand. The default name is encoded: + stands for a space and %21 for
    // !, which gives "my file!.txt".
    DccReceivePrompt& Show(std::string offeredName = "my+file%21.txt") {
        prompt = std::make_unique<DccReceivePrompt>(env, view, setup);
        // The address has its first part in the highest byte: C0 A8 00 01 reads as 192.168.0.1.
        prompt->Show(DccFileOffer{"alice", std::move(offeredName), 5000, 0xC0A80001, 1234});
        return *prompt;
    }

    ManualClock clock;
    FakeTransferFiles files;
    RecordingReceivePromptView<> view;
    AppSettings settings;
    DccEnv env;
    DccReceivePrompt::Setup setup;
    // Declared after the clock, files, view, env and setup, so it is destroyed before them and the
    // prompt cannot outlive what it was given.
    std::unique_ptr<DccReceivePrompt> prompt;
    std::vector<DccReceiveRequest> requests;
    int saves = 0;
};

TEST(DccReceivePrompt, ShowsTheOfferWithASafeNameInTheReceiveFolder) {
    Rig r;
    r.Show();
    EXPECT_EQ(r.view.from, "alice");
    EXPECT_EQ(r.view.address, "192.168.0.1:1234");
    EXPECT_EQ(r.view.fileName, "my file!.txt");
    EXPECT_EQ(r.view.fileSize, "5000");
    EXPECT_EQ(r.view.saveAs, "/dl/my file!.txt");
    EXPECT_FALSE(r.view.autoReceive);
    EXPECT_FALSE(r.view.countdownVisible);

    struct Case {
        std::string directory;
        bool seltrHome;
        std::string offered, saveAs;
    };
    const Case cases[] = {
        {"/dl", false, "..%5Cx.txt", "/dl/x.txt"},
        {"/dl", false, "..%2F..%2F.ssh%2Fauthorized_keys", "/dl/authorized_keys"},
        {"/dl", false, "..", "/dl/dcc-file"},
        {"/dl", false, "a%0Ab%00c.txt", "/dl/abc.txt"},
        {"", true, "x.txt", "/prog/x.txt"},
        {"", false, "x.txt", "/home/u/Downloads/x.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offered);
        Rig s(0, c.directory);
        // Has to come before Show, which builds the prompt from setup.
        s.setup.places.seltrHomeSet = c.seltrHome;
        s.Show(c.offered);
        EXPECT_EQ(s.view.saveAs, c.saveAs);
    }
}

TEST(DccReceivePrompt, OkStoresTheFolderAndStartsTheReceive) {
    Rig r;
    r.Show();
    r.view.saveAs = "/other/place/name.txt";
    r.prompt->OnOk();
    ASSERT_EQ(r.requests.size(), 1u);
    const DccReceiveRequest& q = r.requests[0];
    EXPECT_EQ(q.path, "/other/place/name.txt");
    EXPECT_EQ(q.size, 5000u);
    EXPECT_EQ(q.address, 0xC0A80001u);
    EXPECT_EQ(q.port, 1234);
    EXPECT_FALSE(q.replace);
    // The remembered folder is the accepted path without its last part and without a trailing
    // slash.
    EXPECT_EQ(r.settings.DccReceive.Directory, "/other/place");
    EXPECT_EQ(r.settings.DccReceive.AutoReceive, 0);
    EXPECT_EQ(r.saves, 1);
    EXPECT_EQ(r.view.destroyRequests, 1);
}

TEST(DccReceivePrompt, OkWithAnEmptySaveAsKeepsThePrompt) {
    Rig r;
    r.Show();
    r.view.saveAs.clear();
    r.prompt->OnOk();
    EXPECT_TRUE(r.requests.empty());
    EXPECT_EQ(r.saves, 0);
    EXPECT_EQ(r.view.destroyRequests, 0);
    EXPECT_EQ(r.settings.DccReceive.Directory, "/dl");
}

TEST(DccReceivePrompt, CancelAnswersNothing) {
    Rig r(1);
    r.Show();
    r.prompt->OnCancel();
    // Twice the length of the five-second count, so a timer that survived the cancel would show up
    // as a request.
    r.clock.Advance(10000);
    EXPECT_TRUE(r.requests.empty());
    EXPECT_EQ(r.saves, 0);
    EXPECT_EQ(r.view.destroyRequests, 1);
}

TEST(DccReceivePrompt, CountsDownFromFiveAndAccepts) {
    Rig r(1);
    r.Show();
    EXPECT_TRUE(r.view.autoReceive);
    EXPECT_TRUE(r.view.countdownVisible);
    r.clock.Advance(4000);
    // The 5 appears at once and a step follows every 1000 ms, so five numbers have been shown
    // after 4000 ms. The step after the 1 accepts, at 5000 ms.
    EXPECT_EQ(r.view.countdown, (std::vector<int>{5, 4, 3, 2, 1}));
    EXPECT_TRUE(r.requests.empty());
    r.clock.Advance(1000);
    EXPECT_FALSE(r.view.countdownVisible);
    ASSERT_EQ(r.requests.size(), 1u);
    EXPECT_EQ(r.requests[0].path, "/dl/my file!.txt");
    EXPECT_EQ(r.settings.DccReceive.AutoReceive, 1);
    EXPECT_EQ(r.view.destroyRequests, 1);
    // A timer still running would fire into a prompt that has already asked to be destroyed.
    EXPECT_EQ(r.clock.RunningTimers(), 0u);
}

TEST(DccReceivePrompt, TogglingTheBoxStopsAndRestartsTheCount) {
    Rig r(1);
    r.Show();
    r.clock.Advance(2000);  // 3 left
    r.prompt->OnAutoReceiveToggled(false);
    EXPECT_FALSE(r.view.countdownVisible);
    r.clock.Advance(20000);
    EXPECT_TRUE(r.requests.empty());

    // Drops the numbers of the first count, so the next check proves that the count starts again
    // at 5 and does not go on from 3.
    r.view.countdown.clear();
    r.prompt->OnAutoReceiveToggled(true);
    EXPECT_TRUE(r.view.countdownVisible);
    r.clock.Advance(4000);
    EXPECT_EQ(r.view.countdown, (std::vector<int>{5, 4, 3, 2, 1}));
    r.clock.Advance(1000);
    EXPECT_EQ(r.requests.size(), 1u);

    // Ticking the box of a prompt that counts nothing starts a count too.
    Rig q(0);
    q.Show();
    EXPECT_FALSE(q.prompt->counting());
    q.prompt->OnAutoReceiveToggled(true);
    q.clock.Advance(5000);
    ASSERT_EQ(q.requests.size(), 1u);
    EXPECT_EQ(q.settings.DccReceive.AutoReceive, 1);
}

TEST(DccReceivePrompt, AnExistingFileIsNeverTakenWithoutAsking) {
    {  // already there when the offer comes: a free name is proposed
        Rig r;
        r.files.files["/dl/my file!.txt"] = "old";
        r.Show();
        // The number goes before the extension, so the file keeps its type.
        EXPECT_EQ(r.view.saveAs, "/dl/my file! (1).txt");
    }
    {  // the user names one: asked, and No keeps the prompt
        Rig r;
        r.files.files["/dl/old.txt"] = "old";
        r.Show();
        r.view.saveAs = "/dl/old.txt";
        r.prompt->OnOk();
        EXPECT_EQ(r.view.questions, std::vector<std::string>{"/dl/old.txt"});
        EXPECT_TRUE(r.requests.empty());
        EXPECT_EQ(r.view.destroyRequests, 0);
        EXPECT_EQ(r.saves, 0);

        // The same prompt is used again: a No left it open, and a Yes to the second OK sends the
        // request with replace set.
        r.view.replaceAnswer = true;
        r.prompt->OnOk();
        ASSERT_EQ(r.requests.size(), 1u);
        EXPECT_TRUE(r.requests[0].replace);
    }
    {  // it appears during the countdown: the automatic receive takes a free name
        Rig r(1);
        r.Show("a.txt");
        // Added after Show, so "a.txt" was still free when it was proposed. With "a.txt" and "a
        // (1).txt" both taken by the time the count ends, the next free name is "a (2).txt".
        r.files.files["/dl/a.txt"] = "old";
        r.files.files["/dl/a (1).txt"] = "old";
        r.clock.Advance(5000);
        EXPECT_TRUE(r.view.questions.empty());
        ASSERT_EQ(r.requests.size(), 1u);
        EXPECT_EQ(r.requests[0].path, "/dl/a (2).txt");
        EXPECT_FALSE(r.requests[0].replace);
        EXPECT_EQ(r.view.saveAs, "/dl/a (2).txt");
    }
}

TEST(DccReceivePrompt, BrowseChoosesTheSaveAsPath) {
    // Starts with a running count, so that the checks below can show that browsing stops it.
    Rig r(1);
    r.files.files["/elsewhere/b.txt"] = "old";
    r.Show();
    r.view.chosen = "/elsewhere/b.txt";
    r.prompt->OnBrowse();
    EXPECT_EQ(r.view.chooserStarts, std::vector<std::string>{"/dl/my file!.txt"});
    EXPECT_EQ(r.view.saveAs, "/elsewhere/b.txt");
    // The chooser runs the event loop: no countdown may accept under it.
    EXPECT_FALSE(r.prompt->counting());
    r.clock.Advance(10000);
    EXPECT_TRUE(r.requests.empty());

    // The file dialog asked about replacing already.
    r.prompt->OnOk();
    EXPECT_TRUE(r.view.questions.empty());
    ASSERT_EQ(r.requests.size(), 1u);
    // Replace is set although the prompt asked nothing, because the path came from the chooser; a
    // typed path to an existing file is asked about first.
    EXPECT_TRUE(r.requests[0].replace);
    EXPECT_EQ(r.settings.DccReceive.Directory, "/elsewhere");

    // Cancelling the chooser changes nothing.
    Rig q;
    q.Show();
    q.prompt->OnBrowse();
    EXPECT_EQ(q.view.saveAs, "/dl/my file!.txt");
}

}  // namespace
