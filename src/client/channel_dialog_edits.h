// What the channel window's mode and list dialogs decide, without their
// widgets: the boxes of "Channel Switch" and the mode they ask for, the
// edits of one opening of a ban, exception or invite list and the MODE lines
// its OK sends, and the edits of the automatic operator list.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/mask.h"
#include "frames/chan_services.h"
#include "settings/channel_mode.h"

class CServerSock;

// ---- Channel Switch ----------------------------------------------------------

// The dialog's boxes and edits.
struct SwitchBoxes : ChannelSwitches {
    bool limitOn = false;
    std::string limitText;  // the limit edit as typed
    bool keyOn = false;
    std::string key;
    bool keep = false;
};

// The boxes for the channel's current mode; keep: the window has a kept mode.
SwitchBoxes SwitchBoxesOf(const ChannelMode& mode, bool kept);

// The number in a limit edit: optional spaces, an optional sign, digits,
// optional spaces, within int. Nullopt for anything else.
std::optional<int> ParseLimit(std::string_view text);

// The mode the boxes ask for: current with the eight flags, the limit and
// the key of the boxes (quiet stays as it is). Nullopt: "Limit number of
// users" is ticked and its edit does not hold a number.
std::optional<ChannelMode> WantedMode(const ChannelMode& current, const SwitchBoxes& boxes);

// ---- ban, exception and invite lists -------------------------------------

// The mode letter and caption of each list kind.
char MaskListLetter(MaskListKind kind);
std::string_view MaskListCaption(MaskListKind kind);

// Masks added and removed during one opening of a list dialog. Masks that
// arrive from the server while it is open are in neither.
class MaskListEdit {
  public:
    enum class Added {
        kEmpty,     // nothing typed: nothing happens
        kHasSpace,  // a byte 1..32: refused with kEntryHasSpace
        kRestored,  // a mask deleted in this opening comes back
        kAdded,     // a new mask for the server
    };
    static constexpr std::string_view kEntryHasSpace = "Entry has space character";

    // The "Add" button with the edit's text; the dialog lists the mask for
    // kRestored and kAdded.
    Added Add(std::string_view mask);
    // The "Del" button on one listed mask.
    void Delete(std::string_view mask);

    const std::vector<std::string>& added() const { return added_; }
    const std::vector<std::string>& removed() const { return removed_; }

  private:
    std::vector<std::string> added_;
    std::vector<std::string> removed_;
};

// OK: "-" for each removed mask, then "+" for each added one, three to a
// "Mode" line with the sign written only where it changes.
void SendMaskListChanges(CServerSock& sock, std::string_view channel, char letter,
                         const MaskListEdit& edit);

// ---- the automatic operator list -----------------------------------------

class OpListEdit {
  public:
    enum class Outcome {
        kEmpty,     // nothing typed: nothing happens
        kHasSpace,  // a byte 1..32: refused with MaskListEdit::kEntryHasSpace
        kTooLong,   // longer than kMaxUserMaskText written out: refused with kTooLong
        kSelected,  // an equal mask was added before: its line is selected
        kAdded,     // a new line, selected
    };
    struct Added {
        Outcome outcome;
        std::string text;  // the mask's text form, as the list shows it
    };
    static constexpr std::string_view kTooLongText = "Entry is too long";

    // The "Add" button with the edit's text.
    Added Add(std::string_view text);
    // The "Del" button on one listed line.
    void Delete(std::string_view line);
    // list with the removed masks taken out (the first equal one each) and
    // the added ones appended in order.
    std::vector<UserMask> Apply(std::vector<UserMask> list) const;

    bool anyAdded() const { return !added_.empty(); }
    const std::vector<UserMask>& added() const { return added_; }
    const std::vector<UserMask>& removed() const { return removed_; }

  private:
    std::vector<UserMask> added_;
    std::vector<UserMask> removed_;
};

// The caption of the operator list dialog, "%s Channel-OP" (61253).
std::string OpListCaption(std::string_view channel);
