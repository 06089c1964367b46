// DCC as the rest of the program reaches it: the offers that arrive through
// the server (CTCP DCC CHAT and SEND), the /chat and /send commands, and the
// transfers and receive prompts that run in their own small windows.
//
// Ownership: the service owns every transfer and prompt, each with its
// window, any number at once, none tied to a conversation window; chat
// frames belong to the frame registry. The DccEnv lives here too, so the
// service must outlive every chat frame (the registry's frames go first).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "frames/dcc_env.h"
#include "frames/dcc_receive_prompt.h"
#include "frames/dcc_transfer.h"
#include "irc/dispatch_services.h"
#include "irc/irc_services.h"

class CFrame;
class FrameChat;
class FramePrompts;
class FrameRegistry;
class FrameWindowMaker;
struct AppSettings;
struct FrameEnv;

// A transfer's window. Closing it by the user (its button, Enter, Esc, the
// close box) and RequestDestroy both end in the closed callback given to
// Open; the owner destroys window and transfer later, from the event loop.
class DccTransferWindow : public DccTransferView {
  public:
    virtual void Open(std::function<void()> closed) = 0;
    virtual void Show() = 0;
};

// A receive prompt's window. Its controls call the prompt (OK, Cancel,
// Browse, the Auto receive box); closing it is Cancel.
class DccPromptWindow : public DccReceivePromptView {
  public:
    virtual void Open(DccReceivePrompt& prompt, std::function<void()> closed) = 0;
    virtual void Show() = 0;
};

// Makes the windows of transfers and prompts: the Qt windows in the
// program, recorders in the tests.
class DccWindowMaker {
  public:
    virtual ~DccWindowMaker() = default;
    virtual std::unique_ptr<DccTransferWindow> MakeTransferWindow() = 0;
    virtual std::unique_ptr<DccPromptWindow> MakePromptWindow() = 0;
    // The file-open dialog of a send without a file; nullopt: cancelled.
    virtual std::optional<std::string> ChooseFileToSend() = 0;
    // Where received files go while no DCC Directory is set.
    virtual DccReceivePlaces ReceivePlaces() = 0;
};

class DccService final : public DccOffers, public DccCommands {
  public:
    // Offers that may wait for the user's answer at once: file prompts and
    // chat questions. More than anyone answers at a time, and what makes a
    // flood of offers from many senders open no flood of windows; past it
    // an offer is refused with a status line in the main window.
    static constexpr size_t kMaxWaitingPrompts = 5;
    static constexpr size_t kMaxWaitingChatQuestions = 3;
    struct Setup {
        AppSettings* settings = nullptr;    // required
        FrameRegistry* registry = nullptr;  // required: the main frame, and chat frames
        // required: the chat frames' env; its prompts ask before a chat
        // is accepted (none: the answer is No).
        FrameEnv* frameEnv = nullptr;
        FrameWindowMaker* frameWindows = nullptr;  // required: the chat frames' windows
        DccWindowMaker* dccWindows = nullptr;      // null: no transfer or prompt can open
        EventSounds* sounds = &EventSounds::Silent();
        // Stores section DCC after a prompt was accepted; empty: not kept.
        std::function<void()> saveReceiveOptions;
    };

    // env is the chats' and transfers' DccEnv (sockets and timers required).
    DccService(DccEnv env, Setup setup);
    ~DccService() override;
    DccService(const DccService&) = delete;
    DccService& operator=(const DccService&) = delete;

    DccEnv& env() { return env_; }

    // DccOffers: the CTCP DCC query of msg's sender.
    void OnDccOffer(const CIrcMsg& msg, std::string_view text) override;

    // DccCommands
    void OfferChat(std::string_view nick) override;
    void OfferSend(std::string_view nick, std::string_view path) override {
        StartDccSend(nick, path);
    }

    // A chat frame for nick, connecting to its offer (host order); userHost
    // is the offer's sender address, when known.
    FrameChat* AcceptChat(std::string_view nick, uint32_t address, uint16_t port,
                          std::string_view userHost = {});
    // Offers a file (empty path: the user chooses one).
    void StartDccSend(std::string_view nick, std::string_view path);
    void ShowReceivePrompt(const DccFileOffer& offer);

    size_t transferCount() const { return transfers_.size(); }
    size_t promptCount() const { return prompts_.size(); }

  private:
    struct Transfer {
        std::unique_ptr<DccTransferWindow> window;
        std::unique_ptr<DccTransfer> transfer;  // declared last: goes first
        bool closing = false;
    };
    struct Prompt {
        std::unique_ptr<DccPromptWindow> window;
        std::unique_ptr<DccReceivePrompt> prompt;
        bool closing = false;
    };

    FrameChat& MakeChatFrame(std::string_view nick);
    Transfer* NewTransfer();
    void StartReceive(const DccReceiveRequest& request);
    void PrintMain(int kind, std::string_view text);

    DccEnv env_;
    Setup setup_;
    uint64_t nextId_ = 1;
    std::map<uint64_t, Transfer> transfers_;
    std::map<uint64_t, Prompt> prompts_;
    size_t waitingChatQuestions_ = 0;
    // Guards posted destruction tasks against a service that went first.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
