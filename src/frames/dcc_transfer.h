// A DCC file transfer, in either direction: the logic of its small window,
// which shows the file, the state, the byte count with the rate, and a
// progress bar. The file goes in blocks of 1024 bytes; the receiver
// acknowledges what it has with the running byte count, and the sender keeps
// only a bounded number of blocks unacknowledged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "frames/dcc_env.h"
#include "net/dcc_socket.h"
#include "platform/timers.h"
#include "platform/transfer_file.h"
#include "settings/app_settings.h"

// The transfer window as the logic sees it. Texts are Shift-JIS.
class DccTransferView {
  public:
    virtual ~DccTransferView() = default;
    // "DCC Send" or "DCC Get".
    virtual void SetCaption(std::string_view caption) = 0;
    // The local file, after "File:".
    virtual void SetPath(std::string_view path) = 0;
    virtual void SetStateLine(std::string_view text) = 0;
    // "<acked>/<total> bytes (<rate>)".
    virtual void SetByteCountLine(std::string_view text) = 0;
    // 0..100.
    virtual void SetProgress(int percent) = 0;
    // The Cancel button becomes "OK" once there is nothing left to cancel.
    virtual void SetCancelLabel(std::string_view label) = 0;
    // The window is to go, and the transfer with it. This is called from
    // inside the transfer's own handlers (a timer, a socket notification, a
    // start call): the owner destroys both later, from the event loop.
    virtual void RequestDestroy() = 0;
};

// The file-open dialog of a send started without a file: the chosen path,
// nullopt when the user cancelled.
using DccFileChooser = std::function<std::optional<std::string>()>;

inline constexpr size_t kDccBlockSize = 1024;

// DccSendPackets as used: a value below 1 or above 32 is 5.
int DccSendWindow(int32_t sendPackets);
// "%d bytes/sec" below 1024, else "%d.%d KBytes/sec" with one truncated
// decimal.
std::string DccRateText(uint32_t rate);
// acked of total in percent, 0..100 whatever the numbers; 0 for total 0.
int DccProgressPercent(uint64_t acked, uint64_t total);
// The acknowledgement is 32 bits wide: past 4 GiB it carries the count
// received modulo 2^32, as other clients send and expect it.
uint32_t DccAckCount(uint64_t received);
// The position an acknowledgement stands for at the sender, which has sent
// sent bytes: the highest position up to sent with ack as its low 32 bits.
// The bytes in flight are far fewer than 4 GiB, so no other is possible.
// nullopt when the count is of bytes never sent (a position above sent
// before the first wrap).
std::optional<uint64_t> DccAckedPosition(uint32_t ack, uint64_t sent);
// "%d/%d bytes (%s)".
std::string DccByteCountLine(uint64_t acked, uint64_t total, uint32_t rate);

class DccTransfer : public DccSocketOwner {
  public:
    enum class Direction { kSend, kReceive };

    // The window's timers.
    static constexpr int kRateTimer = 3;
    static constexpr uint32_t kRatePeriodMs = 1000;
    static constexpr int kCloseTimer = 4;
    static constexpr uint32_t kClosePeriodMs = 10000;
    // A connected transfer that moves nothing (no bytes in when receiving,
    // no new acknowledgement when sending) for this long is stopped.
    static constexpr uint32_t kStallSeconds = 120;

    // env needs sockets, timers and files; it and view outlive the transfer.
    // DccSendPackets and Port are taken from dcc now.
    DccTransfer(DccEnv& env, DccTransferView& view, const AppSettings::DccSection& dcc);
    ~DccTransfer() override;
    DccTransfer(const DccTransfer&) = delete;
    DccTransfer& operator=(const DccTransfer&) = delete;

    // Offers the file at path to nick: opens it, listens on the DCC Port
    // (or one of the 99 after it) and sends the CTCP offer. An empty path
    // lets the user choose with choose; cancelling the choice requests the
    // window's destruction. False when no offer went out (the state line
    // says why).
    bool StartDccSend(std::string_view nick, std::string path, const DccFileChooser& choose = {});

    // Receives an offered file of size bytes from address:port (host order)
    // into path. The file is made new; replace says the user agreed to have
    // it take the place of what is at path. False when it failed at once
    // (the state line says why).
    bool StartDccReceive(std::string path, uint64_t size, uint32_t address, uint16_t port,
                         bool replace);

    // The window closes, its button or its close timer: the owner destroys
    // the transfer then. Closing mid-way just stops; the peer sees the
    // connection close.

    Direction direction() const { return direction_; }
    const std::string& path() const { return path_; }
    uint64_t total() const { return total_; }
    uint64_t moved() const { return moved_; }
    uint64_t acked() const { return acked_; }
    uint32_t rate() const { return rate_; }
    int window() const { return window_; }
    bool connected() const { return connected_; }
    // Finished, or stopped by an error that leaves nothing to go on with.
    bool ended() const { return ended_; }

    // DccSocketOwner
    void OnDccStatus(DccStatus status, std::string_view text) override;
    void OnDccData(std::string_view bytes) override;

  private:
    bool OpenFile(bool replace);
    void Pump();
    void Acknowledge();
    void Finish(std::string_view stateLine = "Finished");
    void Stop(std::string_view stateLine);
    void EndOfLife();
    void RateTick();
    void ShowCounts();
    void TakeAcknowledgements(std::string_view bytes);
    void Receive(std::string_view bytes);

    DccEnv& env_;
    DccTransferView& view_;
    const AppSettings::DccSection dcc_;
    TimerSet timers_;
    Direction direction_ = Direction::kSend;
    std::unique_ptr<DccSocket> dataSocket_;
    std::unique_ptr<DccListenSocket> listenSocket_;
    std::unique_ptr<TransferFile> file_;
    std::string path_;
    uint64_t total_ = 0;
    uint64_t moved_ = 0;
    uint64_t acked_ = 0;
    uint32_t rate_ = 0;
    uint32_t seconds_ = 0;
    // What RateTick last saw moving, and the whole seconds since it moved.
    uint64_t progressAtTick_ = 0;
    uint32_t quietSeconds_ = 0;
    int window_ = 5;
    bool connected_ = false;
    bool ended_ = false;
    // The bytes of an acknowledgement that has not fully arrived yet.
    unsigned char ackBytes_[4] = {};
    size_t ackFill_ = 0;
    char block_[kDccBlockSize] = {};
};
