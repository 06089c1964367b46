// File transfers between two transfer windows' logic over real loopback
// sockets, with real files.
#include "frames/dcc_transfer.h"
#include "file_bytes.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "full_disk.h"
#include "net/dcc_offer.h"
#include "ngircd_fixture.h"
#include "platform/qt/posix_listen_socket.h"
#include "platform/qt/posix_transfer_file.h"
#include "platform/qt/qt_platform.h"
#include "recording_views.h"

namespace {

constexpr uint32_t kLoopback = 0x7F000001;

// The same seed gives the same bytes on every run, so a failed comparison can be repeated.
std::string RandomBytes(size_t length, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(length, '\0');
    for (char& c : s) c = char(gen());
    return s;
}

void WriteFile(const std::string& path, const std::string& bytes) {
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before a transfer opens it.
    std::ofstream(path, std::ios::binary) << bytes;
}

// Both ends of a transfer in this process: what the sender offers goes
// straight to the receiver.
struct Pair {
    // The environment points at this object's own members and the callback captures this, so a
    // Pair must stay where it was built and outlive the transfers that use it.
    Pair() {
        env.sockets = &sockets;
        env.timers = &timers;
        env.files = &files;
        env.announcedAddress = [] { return kLoopback; };
        // Assigning the view to a string copies the text, so the offer can still be read after the
        // call.
        env.sendOffer = [this](std::string_view, std::string_view ctcp) { offer = ctcp; };
        dcc.DccSendPackets = 10;
        dcc.Port = 0;
    }
    // The offer as a receiving peer reads it.
    DccOffer Offered() const {
        // Needs an offer already sent, since cutting an empty view is undefined. "\1DCC SEND f.bin
        // 2130706433 1 10\1" becomes "SEND f.bin 2130706433 1 10".
        std::string_view text = offer;
        text.remove_prefix(std::string_view("\1DCC ").size());
        text.remove_suffix(1);
        return ParseDccOffer(text);
    }

    QtSocketFactory sockets;
    QtTimers timers;
    PosixTransferFiles files;
    DccEnv env;
    AppSettings::DccSection dcc;
    std::string offer;
    RecordingTransferView<> sendView, receiveView;
};

TEST(DccTransferLoopback, FilesArriveByteForByte) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string folder = dir.path().toStdString();
    // An empty file, a small one, and 1 MiB plus 7 bytes, which no power-of-two block size divides
    // evenly.
    for (size_t size : {size_t(0), size_t(5000), size_t(1048583)}) {
        SCOPED_TRACE(size);
        const std::string bytes = RandomBytes(size, unsigned(size));
        // A Shift-JIS name whose second byte is a backslash: the file
        // system sees it in UTF-8, the peer as an encoded name.
        const std::string name = "\x95\x5C" + std::to_string(size) + ".bin";
        const std::string utf8Name = "\xE8\xA1\xA8" + std::to_string(size) + ".bin";
        WriteFile(folder + "/" + utf8Name, bytes);

        Pair p;
        DccTransfer sender(p.env, p.sendView, p.dcc);
        // The file exists only under its UTF-8 name, so the Shift-JIS path has to be converted
        // before it can be opened.
        ASSERT_TRUE(sender.StartDccSend("bob", folder + "/" + name));
        const DccOffer offer = p.Offered();
        ASSERT_EQ(offer.kind, DccOfferKind::kSend);
        // Both bytes of the character travel as percent codes, so the peer never sees a raw
        // backslash that could pass for a folder separator.
        EXPECT_EQ(offer.argument, "%95%5C" + std::to_string(size) + ".bin");
        EXPECT_EQ(offer.address, kLoopback);
        EXPECT_EQ(offer.size, size);

        const std::string target = folder + "/got-" + std::to_string(size);
        DccTransfer receiver(p.env, p.receiveView, p.dcc);
        ASSERT_TRUE(receiver.StartDccReceive(target, offer.size, offer.address, offer.port, false));
        ASSERT_TRUE(WaitUntil([&] { return sender.ended() && receiver.ended(); }, 30000))
            << p.sendView.state() << " / " << p.receiveView.state();
        EXPECT_EQ(p.sendView.state(), "Finished");
        EXPECT_EQ(p.receiveView.state(), "Finished");
        // Compared as a bool so that a mismatch does not print a megabyte of binary.
        EXPECT_TRUE(ReadFile(target) == bytes);
        struct stat st {};
        ASSERT_EQ(::stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        // An empty file has no bytes to take a percentage of.
        if (size > 0) {
            EXPECT_EQ(p.receiveView.lastProgress(), 100);
        }
    }
}

TEST(DccTransferLoopback, AFullDiskEndsTheReceiveAtOnce) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string folder = dir.path().toStdString();
    const std::string bytes = RandomBytes(1048583, 7);
    // Written before the size limit is set: the limit holds for the whole process and would cut
    // this file short too.
    WriteFile(folder + "/source", bytes);

    Pair p;
    DccTransfer sender(p.env, p.sendView, p.dcc);
    ASSERT_TRUE(sender.StartDccSend("bob", folder + "/source"));
    const DccOffer offer = p.Offered();
    const std::string target = folder + "/target";
    DccTransfer receiver(p.env, p.receiveView, p.dcc);
    {
        // The write that crosses 100000 bytes stores only what fits, and the next one fails. The
        // block ends the limit as soon as the receiver has stopped.
        FullDisk full(100000);
        ASSERT_TRUE(receiver.StartDccReceive(target, offer.size, offer.address, offer.port, false));
        ASSERT_TRUE(WaitUntil([&] { return receiver.ended(); }, 30000)) << p.receiveView.state();
    }
    // The sender sees the connection go; nothing more reaches the file.
    ASSERT_TRUE(WaitUntil([&] { return p.sendView.state() == "Connection closed"; }, 30000))
        << p.sendView.state();
    EXPECT_EQ(p.receiveView.state(), "Error on file-write");
    // A connection lost halfway does not count as an end for the sender, which is why its state is
    // awaited above instead.
    EXPECT_FALSE(sender.ended());
    // The block that met the limit is not acknowledged, so the count stays below what the file
    // holds.
    EXPECT_LT(sender.acked(), 100000u);
    const std::string got = ReadFile(target);
    EXPECT_EQ(got.size(), 100000u);
    EXPECT_TRUE(got == bytes.substr(0, got.size()));
}

TEST(DccTransferLoopback, ASymbolicLinkAtTheTargetIsNeverFollowed) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string folder = dir.path().toStdString();
    const std::string victim = folder + "/victim", link = folder + "/link",
                      dangling = folder + "/dangling";
    WriteFile(victim, "precious");
    // Following this link would overwrite the victim; following the dangling one would create
    // "nowhere". Both are checked below.
    ASSERT_EQ(::symlink(victim.c_str(), link.c_str()), 0);
    ASSERT_EQ(::symlink((folder + "/nowhere").c_str(), dangling.c_str()), 0);

    PosixTransferFiles files;
    EXPECT_TRUE(files.Exists(link));
    // The link itself counts as existing. A check that followed it, as stat does, would call the
    // name free.
    EXPECT_TRUE(files.Exists(dangling));
    EXPECT_FALSE(files.Exists(folder + "/free"));

    // A receive that was not agreed to replace anything stops at once.
    Pair p;
    for (const std::string& target : {link, dangling}) {
        DccTransfer receiver(p.env, p.receiveView, p.dcc);
        // Opening the target fails first, so nothing has to listen on this port.
        EXPECT_FALSE(receiver.StartDccReceive(target, 5, kLoopback, 9, false));
        EXPECT_EQ(p.receiveView.state(), "Could not open file: " + target);
    }
    EXPECT_EQ(ReadFile(victim), "precious");
    EXPECT_FALSE(files.Exists(folder + "/nowhere"));

    // Replacing, once agreed, puts a private file where the link was.
    TransferFileError error;
    auto file = files.CreateForReceiving(link, TransferFiles::Create::kReplace, error);
    ASSERT_TRUE(file) << error.text;
    ASSERT_TRUE(file->Write("new", 3, error));
    file->Close();
    struct stat st {};
    // lstat describes the name itself, where stat would follow a remaining link and report the
    // victim.
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(ReadFile(link), "new");
    EXPECT_EQ(ReadFile(victim), "precious");

    // A folder is not replaced, and nothing is left beside it.
    ASSERT_EQ(::mkdir((folder + "/sub").c_str(), 0700), 0);
    EXPECT_FALSE(files.CreateForReceiving(folder + "/sub", TransferFiles::Create::kReplace, error));
    EXPECT_EQ(error.code, EISDIR);
    // Hidden would reveal a leftover temporary file with a dot name, and System is needed for Qt
    // to list the dangling link.
    const QStringList entries =
        QDir(dir.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    EXPECT_EQ(entries.size(), 4);  // victim, link, dangling, sub
}

TEST(DccTransferLoopback, OnlyRegularFilesAreOffered) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string fifo = dir.path().toStdString() + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {fifo, dir.path().toStdString()}) {
        // A new Pair for each path, so an offer from the first round cannot hide in the second.
        Pair p;
        DccTransfer sender(p.env, p.sendView, p.dcc);
        // A FIFO opened like a file would hold the program until a writer came.
        EXPECT_FALSE(sender.StartDccSend("bob", path));
        EXPECT_EQ(p.sendView.state(), "Could not open file: " + path);
        EXPECT_TRUE(p.offer.empty());
    }
}

}  // namespace
