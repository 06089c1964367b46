#include "frames/dcc_transfer.h"

#include <algorithm>

#include "core/text.h"
#include "net/dcc_offer.h"
#include "net/line_sender.h"

// ---- what the window shows ------------------------------------------------

int DccSendWindow(int32_t sendPackets) {
    return sendPackets < 1 || sendPackets > 32 ? 5 : int(sendPackets);
}

std::string DccRateText(uint32_t rate) {
    if (rate < 1024) return std::to_string(rate) + " bytes/sec";
    // (rate mod 1024) / 103 runs 0..9: one decimal, cut rather than rounded.
    return std::to_string(rate / 1024) + "." + std::to_string((rate % 1024) / 103) + " KBytes/sec";
}

int DccProgressPercent(uint64_t acked, uint64_t total) {
    if (total == 0) return 0;
    // Sizes run to 63 bits, so the product is taken wider; a peer that
    // acknowledges more than the file still shows a full bar, not more.
    const auto percent = static_cast<unsigned __int128>(std::min(acked, total)) * 100 / total;
    return int(std::min<unsigned __int128>(percent, 100));
}

uint32_t DccAckCount(uint64_t received) {
    return uint32_t(received & 0xFFFFFFFF);
}

std::optional<uint64_t> DccAckedPosition(uint32_t ack, uint64_t sent) {
    constexpr uint64_t kWrap = 0x100000000ull;
    const uint64_t position = (sent & ~(kWrap - 1)) | ack;
    if (position <= sent) return position;
    if (position < kWrap) return std::nullopt;
    return position - kWrap;
}

std::string DccByteCountLine(uint64_t acked, uint64_t total, uint32_t rate) {
    return Concat(
        {std::to_string(acked), "/", std::to_string(total), " bytes (", DccRateText(rate), ")"});
}

// ---- the transfer ---------------------------------------------------------

DccTransfer::DccTransfer(DccEnv& env, DccTransferView& view, const AppSettings::DccSection& dcc)
    : env_(env),
      view_(view),
      dcc_(dcc),
      timers_(*env.timers),
      window_(DccSendWindow(dcc.DccSendPackets)) {}

DccTransfer::~DccTransfer() {
    timers_.KillAll();
    // The listening socket refers to the data socket: it goes first.
    listenSocket_.reset();
    dataSocket_.reset();
    file_.reset();
}

bool DccTransfer::OpenFile(bool replace) {
    TransferFileError error;
    if (direction_ == Direction::kSend) {
        uint64_t size = 0;
        file_ = env_.files->OpenForReading(path_, size, error);
        if (file_ && !FitsDccOffer(size)) {
            file_.reset();
            view_.SetPath(path_);
            view_.SetStateLine(DccFileTooLargeText(path_, size));
            EndOfLife();
            return false;
        }
        total_ = size;
    } else {
        file_ = env_.files->CreateForReceiving(
            path_, replace ? TransferFiles::Create::kReplace : TransferFiles::Create::kExclusive,
            error);
    }
    if (!file_) {
        view_.SetStateLine(Concat({"Could not open file: ", path_}));
        EndOfLife();
        return false;
    }
    view_.SetPath(path_);
    // What is to come, before the first tick of the rate timer.
    ShowCounts();
    return true;
}

bool DccTransfer::StartDccSend(std::string_view nick, std::string path,
                               const DccFileChooser& choose) {
    direction_ = Direction::kSend;
    view_.SetCaption("DCC Send");
    if (path.empty()) {
        std::optional<std::string> chosen = choose ? choose() : std::nullopt;
        if (!chosen || chosen->empty()) {
            view_.RequestDestroy();
            return false;
        }
        path = std::move(*chosen);
    }
    path_ = std::move(path);
    const uint32_t address = env_.announcedAddress
                                 ? env_.announcedAddress()
                                 : AnnouncedAddress(dcc_, env_.lines ? env_.lines->localIpv4() : 0);
    if (address == 0) {
        // 0.0.0.0 would be an offer no peer can take (and most reject).
        view_.SetStateLine(DccNoIpv4AddressText());
        return false;
    }
    if (!OpenFile(false)) return false;

    dataSocket_ = std::make_unique<DccSocket>(*env_.sockets, *this, false);
    listenSocket_ = std::make_unique<DccListenSocket>(*env_.sockets, *this, *dataSocket_);
    // A port the setting cannot hold means any port.
    uint16_t port = dcc_.Port > 0 && dcc_.Port <= 65535 ? uint16_t(dcc_.Port) : 0;
    if (!listenSocket_->ListenOn(port)) return false;  // the socket's text is shown
    view_.SetStateLine("Waiting for connection");

    const std::optional<std::string> ctcp = DccSendOfferCtcp(path_, address, port, total_);
    if (!ctcp) return false;  // checked when the file was opened
    if (env_.sendOffer) {
        env_.sendOffer(nick, *ctcp);
    } else if (env_.lines) {
        env_.lines->AddWord("PRIVMSG");
        env_.lines->AddWord(nick);
        env_.lines->AddTrailing(*ctcp);
        env_.lines->SendLine();
    }
    return true;
}

bool DccTransfer::StartDccReceive(std::string path, uint64_t size, uint32_t address, uint16_t port,
                                  bool replace) {
    direction_ = Direction::kReceive;
    view_.SetCaption("DCC Get");
    path_ = std::move(path);
    total_ = size;
    if (!OpenFile(replace)) return false;
    dataSocket_ = std::make_unique<DccSocket>(*env_.sockets, *this, false);
    if (!dataSocket_->ConnectTo(address, port)) {
        view_.SetStateLine("Connection failed");
        return false;
    }
    return true;
}

// ---- socket notifications -------------------------------------------------

void DccTransfer::OnDccStatus(DccStatus status, std::string_view text) {
    // Once over, the state line keeps why: nothing the socket says later
    // (its close, an error of the broken connection) is news.
    if (ended_) return;
    switch (status) {
        case DccStatus::kText:
            view_.SetStateLine(text);
            break;
        case DccStatus::kConnected:
            view_.SetStateLine("Connection established");
            connected_ = true;
            timers_.Set(kRateTimer, kRatePeriodMs, [this] { RateTick(); });
            if (direction_ == Direction::kReceive) {
                // An empty file is complete before anything arrives.
                if (moved_ >= total_) {
                    Acknowledge();
                    Finish();
                }
            } else if (moved_ < total_) {
                Pump();
            } else if (total_ == 0) {
                // Nothing to send and nothing to wait for: a receiver has
                // no byte to acknowledge, and some never send the count 0
                // but wait for the close.
                Finish();
            }
            break;
        case DccStatus::kClosed:
            view_.SetStateLine("Connection closed");
            connected_ = false;
            break;
    }
}

void DccTransfer::OnDccData(std::string_view bytes) {
    if (ended_) return;
    if (direction_ == Direction::kReceive)
        Receive(bytes);
    else
        TakeAcknowledgements(bytes);
}

// ---- sending --------------------------------------------------------------

void DccTransfer::Pump() {
    if (!file_ || !dataSocket_) return;
    // Taken once: the pump sends at most window + 1 blocks beyond the last
    // acknowledgement.
    const uint64_t limit = acked_ + uint64_t(window_) * kDccBlockSize;
    while (moved_ < total_ && moved_ <= limit) {
        const size_t want = size_t(std::min<uint64_t>(total_ - moved_, kDccBlockSize));
        TransferFileError error;
        const long got = file_->Read(block_, want, error);
        if (got == 0) {
            view_.SetStateLine("File end");  // shorter than announced: it stalls
            return;
        }
        if (got < 0) {
            view_.SetStateLine("Error on file-read");
            return;
        }
        dataSocket_->SendData(block_, size_t(got));
        moved_ += uint64_t(got);
        if (!dataSocket_->IsOpen()) return;
    }
}

void DccTransfer::TakeAcknowledgements(std::string_view bytes) {
    // The count comes as a stream of 4-byte numbers that reads may cut
    // anywhere: the partial one waits for the rest, and only the newest
    // complete one counts.
    std::optional<uint32_t> latest;
    for (char c : bytes) {
        ackBytes_[ackFill_++] = static_cast<unsigned char>(c);
        if (ackFill_ < 4) continue;
        latest = uint32_t(ackBytes_[0]) << 24 | uint32_t(ackBytes_[1]) << 16 |
                 uint32_t(ackBytes_[2]) << 8 | uint32_t(ackBytes_[3]);
        ackFill_ = 0;
    }
    if (!latest) return;
    // A count of bytes never sent says nothing about what arrived.
    const std::optional<uint64_t> position = DccAckedPosition(*latest, moved_);
    if (!position) return;
    acked_ = *position;
    if (acked_ >= total_) {
        Finish();
    } else if (acked_ + uint64_t(window_) * kDccBlockSize >= moved_) {
        Pump();
    }
}

// ---- receiving ------------------------------------------------------------

void DccTransfer::Receive(std::string_view bytes) {
    if (!file_) return;
    // The offer said how much there is: whatever a sender adds beyond it is
    // no part of the file and must not land in it.
    const bool excess = bytes.size() > total_ - moved_;
    if (excess) bytes = bytes.substr(0, size_t(total_ - moved_));
    TransferFileError error;
    if (!bytes.empty() && !file_->Write(bytes.data(), bytes.size(), error)) {
        // What could not be stored is not acknowledged, and nothing after
        // it may land in the file with a hole before it.
        Stop("Error on file-write");
        return;
    }
    moved_ += bytes.size();
    acked_ = moved_;
    Acknowledge();
    if (excess) {
        Finish(Concat({"Finished: the sender sent more than the ", std::to_string(total_),
                       " bytes offered; the rest was not saved"}));
    } else if (acked_ >= total_) {
        Finish();
    }
}

void DccTransfer::Acknowledge() {
    if (!dataSocket_) return;
    const uint32_t count = DccAckCount(moved_);
    const char ack[4] = {char(count >> 24), char(count >> 16), char(count >> 8), char(count)};
    dataSocket_->SendData(ack, sizeof ack);
}

// ---- the end --------------------------------------------------------------

void DccTransfer::Finish(std::string_view stateLine) {
    connected_ = false;
    ended_ = true;
    view_.SetStateLine(stateLine);
    // Done before the rate timer's first tick: within one second, so at
    // least that many bytes a second, where 0 would be plainly wrong.
    if (seconds_ == 0) rate_ = uint32_t(std::min<uint64_t>(acked_, UINT32_MAX));
    ShowCounts();
    if (dataSocket_) dataSocket_->Close();
    if (file_) file_->Close();
    file_.reset();
    EndOfLife();
}

void DccTransfer::Stop(std::string_view stateLine) {
    connected_ = false;
    ended_ = true;
    view_.SetStateLine(stateLine);
    if (dataSocket_) dataSocket_->Close();
    if (file_) file_->Close();
    file_.reset();
    timers_.Kill(kRateTimer);
    // Nothing is left to cancel, but the window stays so the reason can be
    // read.
    view_.SetCancelLabel("OK");
}

void DccTransfer::EndOfLife() {
    view_.SetCancelLabel("OK");
    timers_.Set(kCloseTimer, kClosePeriodMs, [this] {
        timers_.Kill(kCloseTimer);
        view_.RequestDestroy();
    });
}

void DccTransfer::RateTick() {
    if (!connected_) {
        timers_.Kill(kRateTimer);
        return;
    }
    // Progress is what the peer does: bytes in when receiving, a new
    // acknowledgement when sending (bytes that only sit in the socket's
    // queue are none). Whole seconds without any are counted, so the stop
    // never comes before the full quiet period.
    const uint64_t progress = direction_ == Direction::kReceive ? moved_ : acked_;
    if (progress != progressAtTick_) {
        progressAtTick_ = progress;
        quietSeconds_ = 0;
    } else if (++quietSeconds_ >= kStallSeconds) {
        Stop(Concat(
            {"*No data for ", std::to_string(kStallSeconds), " seconds: transfer stopped."}));
        return;
    }
    ++seconds_;
    rate_ = uint32_t(std::min<uint64_t>(acked_ / seconds_, UINT32_MAX));
    ShowCounts();
}

void DccTransfer::ShowCounts() {
    view_.SetByteCountLine(DccByteCountLine(acked_, total_, rate_));
    if (total_ != 0) view_.SetProgress(DccProgressPercent(acked_, total_));
}
