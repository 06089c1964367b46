// nick!user@host masks of the automatic operator lists. Each part may carry
// one star at its start or its end; matching ignores ASCII letter case.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

struct MaskPart {
    enum Kind : int { kNone = 0, kAny = 1, kExact = 2, kPrefix = 3, kSuffix = 4 };
    int kind = kNone;
    std::string text;
};

struct UserMask {
    MaskPart nick, user, host;
};

// The longest mask kept, measured in its written nick!user@host form (a
// host-only mask is written with "*!*@" in front). A longer one is refused
// whole: cut, it would grant operator status to hosts it never named.
inline constexpr size_t kMaxUserMaskText = 255;

MaskPart ParseMaskPart(std::string_view text);
bool MatchMaskPart(const MaskPart& part, std::string_view text);
std::string MaskPartText(const MaskPart& part);
bool SameMaskPart(const MaskPart& a, const MaskPart& b);

// nick, user and host texts of a mask typed by the user (see mask.cpp).
std::array<std::string, 3> SplitUserMask(std::string_view text);
UserMask ParseUserMask(std::string_view text);
bool MatchUserMask(const UserMask& mask, std::string_view fullText);
std::string UserMaskText(const UserMask& mask);
bool SameUserMask(const UserMask& a, const UserMask& b);
const UserMask* FindUserMask(const std::vector<UserMask>& list, const UserMask& mask);
bool AnyMaskMatches(const std::vector<UserMask>& list, std::string_view fullText);
