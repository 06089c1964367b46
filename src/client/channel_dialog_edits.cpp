/*
 * Turns what is entered in channel dialogs into changes of channel state. Switch settings go from
 * a ChannelMode to SwitchBoxes and back, with the limit as text in between. The two list editors
 * hold only pending differences, in added_ and removed_, where an addition and a deletion of the
 * same mask cancel out. Those differences then leave either as mode changes through a ModeBatch or
 * merged into a stored list by Apply.
 */
#include "client/channel_dialog_edits.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "irc/mode_batch.h"
#include "net/server_sock.h"

namespace {

// Spaces and control characters: a mask with one would split into two
// words on the wire and in channels.txt.
bool HasSpaceOrControl(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 1 && byte <= 32;
    });
}

// Erases the first match only and leaves the list alone when there is none. The editors use the
// result to tell a cancelled pending change from a new one to record.
template <typename T, typename Same>
bool TakeOut(std::vector<T>& list, const T& value, Same same) {
    auto it = std::find_if(list.begin(), list.end(), [&](const T& x) { return same(x, value); });
    if (it == list.end()) return false;
    list.erase(it);
    return true;
}

bool SameText(const std::string& a, const std::string& b) {
    return a == b;
}

}  // namespace

// ---- Channel Switch ----------------------------------------------------------

SwitchBoxes SwitchBoxesOf(const ChannelMode& mode, bool kept) {
    SwitchBoxes boxes;
    // Copies the ChannelSwitches base part alone; the limit and key need their own on/off boxes
    // and are set below.
    static_cast<ChannelSwitches&>(boxes) = mode;
    boxes.limitOn = mode.limit != 0;
    if (boxes.limitOn) boxes.limitText = std::to_string(mode.limit);
    boxes.keyOn = !mode.key.empty();
    boxes.key = mode.key;
    boxes.keep = kept;
    return boxes;
}

// The whole text must be one number that fits an int: " +50 " gives 50, while "12a", an empty text
// or an overflow gives nothing.
std::optional<int> ParseLimit(std::string_view text) {
    const auto isSpace = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    // std::from_chars takes no leading plus sign.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // Parsing stops at the first character that is no digit, so "12a" yields 12 without an error;
    // only the end check refuses it.
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

// Gives nothing when the limit box is on and its text is no number. With a box off, its text is
// ignored and the limit becomes 0 or the key empty.
std::optional<ChannelMode> WantedMode(const ChannelMode& current, const SwitchBoxes& boxes) {
    ChannelMode wanted = current;  // quiet (q) stays as it is
    static_cast<ChannelSwitches&>(wanted) = boxes;
    wanted.limit = 0;
    if (boxes.limitOn) {
        const std::optional<int> limit = ParseLimit(boxes.limitText);
        if (!limit) return std::nullopt;
        wanted.limit = *limit;
    }
    wanted.key = boxes.keyOn ? boxes.key : std::string();
    return wanted;
}

// ---- ban, exception and invite lists -------------------------------------

char MaskListLetter(MaskListKind kind) {
    switch (kind) {
        case MaskListKind::kBan:
            return 'b';
        case MaskListKind::kException:
            return 'e';
        case MaskListKind::kInvite:
            return 'I';
    }
    return 'b';
}

std::string_view MaskListCaption(MaskListKind kind) {
    switch (kind) {
        case MaskListKind::kBan:
            return "Ban list";
        case MaskListKind::kException:
            return "Exception list";
        case MaskListKind::kInvite:
            return "Invite list";
    }
    return "Ban list";
}

MaskListEdit::Added MaskListEdit::Add(std::string_view mask) {
    if (HasSpaceOrControl(mask)) return Added::kHasSpace;
    if (mask.empty()) return Added::kEmpty;
    const std::string text(mask);
    // Adding back a mask deleted in this edit just drops the deletion, so nothing is sent for it.
    if (TakeOut(removed_, text, SameText)) return Added::kRestored;
    added_.push_back(text);
    return Added::kAdded;
}

void MaskListEdit::Delete(std::string_view mask) {
    const std::string text(mask);
    // A mask added in this edit is simply forgotten; any other is noted for removal.
    if (!TakeOut(added_, text, SameText)) removed_.push_back(text);
}

void SendMaskListChanges(CServerSock& sock, std::string_view channel, char letter,
                         const MaskListEdit& edit) {
    ModeBatch batch(sock, std::string(channel));
    for (const std::string& mask : edit.removed()) batch.AddMode(false, letter, mask);
    for (const std::string& mask : edit.added()) batch.AddMode(true, letter, mask);
    batch.FlushModes();
}

// ---- the automatic operator list -----------------------------------------

OpListEdit::Added OpListEdit::Add(std::string_view text) {
    if (text.empty()) return {Outcome::kEmpty, {}};
    // channels.txt keeps one mask a word and drops over-long ones when it
    // is read: such a mask would come back as another mask, or not at all.
    if (HasSpaceOrControl(text)) return {Outcome::kHasSpace, {}};
    // The length check and the returned text use the parsed mask written out again, not the typed
    // text. That text is made before the mask may be moved into added_.
    UserMask mask = ParseUserMask(text);
    std::string shown = UserMaskText(mask);
    if (shown.size() > kMaxUserMaskText) return {Outcome::kTooLong, {}};
    if (FindUserMask(added_, mask)) return {Outcome::kSelected, std::move(shown)};
    if (!TakeOut(removed_, mask, SameUserMask)) added_.push_back(std::move(mask));
    return {Outcome::kAdded, std::move(shown)};
}

void OpListEdit::Delete(std::string_view line) {
    UserMask mask = ParseUserMask(line);
    if (!TakeOut(added_, mask, SameUserMask)) removed_.push_back(std::move(mask));
}

// Works on its own copy, removals first: A, B with A removed and C added gives B, C. A removed
// mask that is not in the list is passed over.
std::vector<UserMask> OpListEdit::Apply(std::vector<UserMask> list) const {
    for (const UserMask& mask : removed_) TakeOut(list, mask, SameUserMask);
    list.insert(list.end(), added_.begin(), added_.end());
    return list;
}

std::string OpListCaption(std::string_view channel) {
    return std::string(channel) + " Channel-OP";
}
