/*
 * Turns DCC offers and commands into chat frames, file transfers and receive prompts. An incoming
 * offer is parsed, announced in the main frame and then refused, ignored, asked about or opened;
 * an accepted file prompt leads on to a transfer. Transfers and prompts sit in maps under ids from
 * one counter, and a window that closes only marks its entry, while the erase is posted to the
 * event loop. Callbacks that can run late hold a weak pointer to alive_ and test it before they
 * touch the service.
 */
#include "irc/dcc_service.h"

#include <utility>

#include "core/line_kind.h"
#include "core/sound_event_no.h"
#include "core/text.h"
#include "frames/frame.h"
#include "frames/frame_chat.h"
#include "frames/frame_registry.h"
#include "frames/frame_services.h"
#include "frames/frame_windows.h"
#include "net/dcc_offer.h"
#include "platform/timers.h"
#include "settings/app_settings.h"

DccService::DccService(DccEnv env, Setup setup) : env_(std::move(env)), setup_(std::move(setup)) {}

DccService::~DccService() {
    *alive_ = false;
    // Prompts first: an accepted one would start a transfer.
    prompts_.clear();
    transfers_.clear();
}

void DccService::PrintMain(int kind, std::string_view text) {
    // Without a main frame the text is dropped.
    if (CFrame* main = setup_.registry->mainFrame()) main->PrintLine({}, text, kind, true);
}

void DccService::OnDccOffer(const CIrcMsg& msg, std::string_view text) {
    const std::string& sender = msg.nick;
    const DccOffer offer = ParseDccOffer(text);
    // Printed before the action is chosen, so that an offer which is then ignored or rejected
    // still leaves a line.
    PrintMain(LineKind::kStatus, DccOfferStatusLine(sender, offer));

    switch (DccOfferActionFor(offer, setup_.settings->Event.DccChat)) {
        case DccOfferAction::kReject:
            PrintMain(LineKind::kError, DccOfferRejectedLine(sender));
            return;
        case DccOfferAction::kIgnoreChat:
            return;
        case DccOfferAction::kAskChat: {
            setup_.sounds->QuestionBeep();
            FramePrompts* prompts = setup_.frameEnv->prompts;
            if (!prompts) return;
            // With three questions unanswered the fourth offer is refused here and the count stays
            // at 3.
            if (waitingChatQuestions_ >= kMaxWaitingChatQuestions) {
                PrintMain(LineKind::kStatus, Concat({"*DCC CHAT from ", sender, " refused: ",
                                                     std::to_string(waitingChatQuestions_),
                                                     " chat offers are waiting for an answer."}));
                return;
            }
            // Counted before the question is asked, so an answer given at once cannot take the
            // unsigned count below zero. The callback gives the place back on Yes and No alike; it
            // has to run once for each question.
            ++waitingChatQuestions_;
            // The answer may come long after this call, so sender, offer and userHost are copied
            // into the callback; msg need not live that long.
            prompts->AskPeerLater(DccChatQuestion(sender),
                                  [this, alive = std::weak_ptr<bool>(alive_), sender, offer,
                                   userHost = msg.userHost](bool yes) {
                                      if (alive.expired()) return;
                                      --waitingChatQuestions_;
                                      if (yes)
                                          AcceptChat(sender, offer.address, offer.port, userHost);
                                  });
            return;
        }
        case DccOfferAction::kOpenChat:
            setup_.sounds->Play(SoundEventNo::kDcc);
            AcceptChat(sender, offer.address, offer.port, msg.userHost);
            return;
        case DccOfferAction::kPromptReceive:
            setup_.sounds->QuestionBeep();
            ShowReceivePrompt(
                DccFileOffer{sender, DccOfferedName(offer), offer.size, offer.address, offer.port});
            return;
    }
}

// ---- chats ------------------------------------------------------------------

FrameChat& DccService::MakeChatFrame(std::string_view nick) {
    auto frame = std::make_unique<FrameChat>(std::string(nick), *setup_.frameEnv, env_);
    FrameChat& chat = *frame;
    // The reference stays good after the move below: the registry takes over the pointer, and the
    // frame keeps its address.
    chat.AttachWindow(setup_.frameWindows->MakeChatWindow(chat));
    setup_.registry->Adopt(std::move(frame));
    return chat;
}

// Makes a new frame on each call, without looking for a chat with the same nick.
void DccService::OfferChat(std::string_view nick) {
    if (nick.empty()) return;
    MakeChatFrame(nick).OfferChat();
}

FrameChat* DccService::AcceptChat(std::string_view nick, uint32_t address, uint16_t port,
                                  std::string_view userHost) {
    FrameChat& chat = MakeChatFrame(nick);
    chat.AcceptChat(address, port, userHost);
    return &chat;
}

// ---- transfers and prompts --------------------------------------------------

DccService::Transfer* DccService::NewTransfer() {
    if (!setup_.dccWindows || !env_.files || !env_.timers) return nullptr;
    std::unique_ptr<DccTransferWindow> window = setup_.dccWindows->MakeTransferWindow();
    if (!window) return nullptr;
    const uint64_t id = nextId_++;
    // A map entry keeps its address while others come and go, so the pointer returned below holds
    // until this id is erased. The window goes in first because the transfer is built on a
    // reference to it.
    Transfer& entry = transfers_[id];
    entry.window = std::move(window);
    entry.transfer = std::make_unique<DccTransfer>(env_, *entry.window, setup_.settings->Dcc);
    // Asked from inside the transfer's own handlers (a socket notification,
    // a timer, the start call): it goes once they have returned.
    entry.window->Open([this, id, alive = std::weak_ptr<bool>(alive_)] {
        if (alive.expired()) return;
        auto it = transfers_.find(id);
        // Closing can be asked for more than once; the flag lets only the first request post an
        // erase.
        if (it == transfers_.end() || it->second.closing) return;
        it->second.closing = true;
        env_.timers->Post([this, id, alive] {
            // Tested again because the service may have gone between the post and this call.
            if (!alive.expired()) transfers_.erase(id);
        });
    });
    return &entry;
}

void DccService::StartDccSend(std::string_view nick, std::string_view path) {
    // Said where the command was given, before a file is asked for.
    if (env_.announcedAddress && env_.announcedAddress() == 0) {
        if (CFrame* main = setup_.registry ? setup_.registry->mainFrame() : nullptr)
            main->PrintLine({}, DccNoIpv4AddressText(), LineKind::kError, true);
        return;
    }
    Transfer* entry = NewTransfer();
    if (!entry) return;
    DccWindowMaker* windows = setup_.dccWindows;
    // The start may already ask for closing. That only sets the flag and posts the erase, so entry
    // can still be read afterwards.
    entry->transfer->StartDccSend(nick, std::string(path),
                                  [windows] { return windows->ChooseFileToSend(); });
    // A cancelled file choice leaves nothing to show.
    if (!entry->closing) entry->window->Show();
}

void DccService::StartReceive(const DccReceiveRequest& request) {
    Transfer* entry = NewTransfer();
    if (!entry) return;
    entry->transfer->StartDccReceive(request.path, request.size, request.address, request.port,
                                     request.replace);
    if (!entry->closing) entry->window->Show();
}

void DccService::ShowReceivePrompt(const DccFileOffer& offer) {
    if (!setup_.dccWindows || !env_.files || !env_.timers) return;
    size_t waiting = 0;
    // Prompts already closing take no place: of five entries with one closing, waiting is 4 and
    // another prompt may open.
    for (const auto& [id, prompt] : prompts_) waiting += !prompt.closing;
    if (waiting >= kMaxWaitingPrompts) {
        PrintMain(LineKind::kStatus,
                  Concat({"*DCC SEND from ", offer.nick, " refused: ", std::to_string(waiting),
                          " file offers are waiting for an answer."}));
        return;
    }
    std::unique_ptr<DccPromptWindow> window = setup_.dccWindows->MakePromptWindow();
    if (!window) return;
    const uint64_t id = nextId_++;
    Prompt& entry = prompts_[id];
    entry.window = std::move(window);
    DccReceivePrompt::Setup prompt;
    prompt.settings = setup_.settings;
    prompt.saveSettings = setup_.saveReceiveOptions;
    prompt.places = setup_.dccWindows->ReceivePlaces();
    // The transfer starts from the prompt's OK (or its countdown); the
    // prompt itself goes only later, so the request is copied.
    prompt.startReceive = [this](const DccReceiveRequest& request) { StartReceive(request); };
    entry.prompt = std::make_unique<DccReceivePrompt>(env_, *entry.window, std::move(prompt));
    // The callback is in place before the prompt is shown, since showing may end in closing at
    // once; the window then stays hidden.
    entry.window->Open(*entry.prompt, [this, id, alive = std::weak_ptr<bool>(alive_)] {
        if (alive.expired()) return;
        auto it = prompts_.find(id);
        if (it == prompts_.end() || it->second.closing) return;
        it->second.closing = true;
        env_.timers->Post([this, id, alive] {
            if (!alive.expired()) prompts_.erase(id);
        });
    });
    entry.prompt->Show(offer);
    if (!entry.closing) entry.window->Show();
}
