// The pieces of the program a frame reaches besides its window. Each is as
// small as the frames need; a missing one (a test's) behaves as absent: no
// log, no prompt (counts as cancelled), an empty clipboard; the sounds
// default to silent.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/event_sounds.h"
#include "core/sound_event_no.h"
#include "frames/text_line.h"

struct AppSettings;
class CFrame;
class FrameRegistry;
class LineSender;
class ScrollbackBudget;
class SendCodes;
class SessionInfo;

// A frame's log file. Lines are written whole, without line end.
class FrameLog {
  public:
    virtual ~FrameLog() = default;
    virtual bool IsOpen() const = 0;
    // One line: prefix and text written together.
    virtual void Write(std::string_view prefix, std::string_view text) = 0;
    void Write(std::string_view line) { Write({}, line); }
    // A line whose text is UTF-8 already (kept as received or sent); a
    // Shift-JIS log takes its bytes as they are.
    virtual void WriteUtf8(std::string_view prefix, std::string_view utf8) { Write(prefix, utf8); }
    // force: open even when the kind's logging option is off (the Log
    // command).
    virtual bool Open(bool force) = 0;
    virtual void Close() = 0;
    // The file's path while open; empty otherwise.
    virtual std::string_view OpenPath() const { return {}; }
};

class FramePrompts {
  public:
    virtual ~FramePrompts() = default;
    // Yes and No; a question that cannot be shown is answered No.
    virtual bool AskYesNo(std::string_view question) = 0;
    // A question another user's action raises (a chat offer): it opens while
    // the user may be typing, so no key meant for the line answers it Yes,
    // and it waits without holding up the connection (a PING left
    // unanswered would cost the user the server). answer runs once, with
    // the answer, at once or later; No when the question cannot be shown.
    virtual void AskPeerLater(std::string_view question, std::function<void(bool yes)> answer) {
        answer(AskYesNo(question));
    }
};

class FrameClipboard {
  public:
    virtual ~FrameClipboard() = default;
    // Nothing when the clipboard cannot be opened or holds no text.
    virtual std::optional<std::string> Text() = 0;
    // The same text in UTF-8, as it is (emoji and all); nothing where the
    // clipboard cannot give it.
    virtual std::optional<std::string> Utf8Text() { return std::nullopt; }
};

// Runs a line typed in a frame, without its "/". The default drops it.
class TypedCommands {
  public:
    virtual ~TypedCommands() = default;
    virtual void RunCommand(CFrame& frame, std::string_view command) = 0;
    static TypedCommands& None();
};

// Joins a channel with its key (may be empty) for a frame: the rejoins
// after a reconnect or a kick. The default sends a plain JOIN on the
// frame's connection.
class ChannelJoins {
  public:
    virtual ~ChannelJoins() = default;
    virtual void Join(CFrame& frame, std::string_view channel, std::string_view key);
    static ChannelJoins& PlainJoin();
};

// Makes the log of a new frame; null: the frame has none. The default
// makes none.
class FrameLogMaker {
  public:
    virtual ~FrameLogMaker() = default;
    virtual std::unique_ptr<FrameLog> MakeLog(CFrame& frame) = 0;
    static FrameLogMaker& None();
};

// The pieces every frame of one connection shares. The owner (start-up, or
// a test) keeps this alive longer than every frame; empty members mean the
// piece is missing.
struct FrameEnv {
    FrameRegistry* registry = nullptr;      // required
    SessionInfo* session = nullptr;         // required
    const AppSettings* settings = nullptr;  // required: the options in force
    FramePrompts* prompts = nullptr;        // null: every question is answered No
    FrameClipboard* clipboard = nullptr;
    // The server connection the frames' lines go out on; null (a test's):
    // they are dropped and no line is being handled.
    LineSender* lines = nullptr;
    // The stored sending codes; null: a window's choice lasts for the run.
    SendCodes* sendCodes = nullptr;
    // What the lines of all windows may hold together; null: no limit.
    ScrollbackBudget* scrollback = nullptr;

    // The command parser.
    TypedCommands* commands = &TypedCommands::None();
    // The session's join.
    ChannelJoins* joins = &ChannelJoins::PlainJoin();
    // The frames' logs.
    FrameLogMaker* logs = &FrameLogMaker::None();
    // The keyword list's search for the frames' views; empty: no keywords.
    KeywordFinder findKeyword;
    // The sound events of keywords, kicks and messages.
    EventSounds* sounds = &EventSounds::Silent();
    // Timer 1 (ISON polling) and timer 5 (quit time-out) as frames route
    // them; empty: the tick is ignored.
    std::function<void()> nickWatchTick;
    std::function<void()> quitTimeout;
};
