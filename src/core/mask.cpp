/*
 * Turns nick!user@host masks into three typed parts and back, and tests them against full names.
 * Parsing cuts the text at its marks, then sorts each piece by where its star stands. Matching
 * cuts the name at the same marks and needs all three parts to agree. Nothing here keeps state,
 * and the lists belong to the callers.
 */
#include "core/mask.h"

#include "core/text.h"

MaskPart ParseMaskPart(std::string_view text) {
    if (text.empty()) return {};
    if (text.front() == '*') {
        if (text.size() == 1) return {MaskPart::kAny, "*"};
        // Only the leading star counts: "*a*" is the suffix "a*".
        return {MaskPart::kSuffix, std::string(text.substr(1))};
    }
    // A star in the middle is an ordinary character: "ab*" becomes the prefix "ab", but "a*b"
    // falls through to an exact part.
    if (text.back() == '*')
        return {MaskPart::kPrefix, std::string(text.substr(0, text.size() - 1))};
    return {MaskPart::kExact, std::string(text)};
}

bool MatchMaskPart(const MaskPart& part, std::string_view text) {
    switch (part.kind) {
        case MaskPart::kAny:
            return true;
        case MaskPart::kExact:
            return EqualsNoCase(text, part.text);
        case MaskPart::kPrefix:
            return StartsWithNoCase(text, part.text);
        case MaskPart::kSuffix:
            return EndsWithNoCase(text, part.text);
        default:
            // kNone, and any kind a damaged list might carry, grants nothing.
            return false;
    }
}

// Puts back the star that ParseMaskPart took off, so the prefix "ab" reads "ab*" again.
std::string MaskPartText(const MaskPart& part) {
    switch (part.kind) {
        case MaskPart::kAny:
            return "*";
        case MaskPart::kPrefix:
            return part.text + "*";
        case MaskPart::kSuffix:
            return "*" + part.text;
        default:
            return part.text;
    }
}

// The kind must agree too, since "a*" and "*a" both store the text "a".
bool SameMaskPart(const MaskPart& a, const MaskPart& b) {
    return a.kind == b.kind && EqualsNoCase(a.text, b.text);
}

// Text without marks is taken as a host: "h" gives "*", "*", "h", and "n!h" gives "n", "*", "h".
std::array<std::string, 3> SplitUserMask(std::string_view text) {
    std::array<std::string, 3> parts;
    std::string_view rest = text;
    if (size_t bang = text.find('!'); bang != std::string_view::npos) {
        parts[0] = text.substr(0, bang);
        rest = text.substr(bang + 1);
    } else {
        parts[0] = "*";
    }
    // Searched only after the "!", so an "@" before it stays in the nick.
    if (size_t at = rest.find('@'); at != std::string_view::npos) {
        parts[1] = rest.substr(0, at);
        parts[2] = rest.substr(at + 1);
    } else {
        parts[1] = "*";
        parts[2] = rest;
    }
    if (parts[2].empty()) parts[2] = "*";
    return parts;
}

UserMask ParseUserMask(std::string_view text) {
    auto parts = SplitUserMask(text);
    return {ParseMaskPart(parts[0]), ParseMaskPart(parts[1]), ParseMaskPart(parts[2])};
}

// The nick and user are compared whole. Cutting them to a fixed length
// would let an exact mask match any longer name that shares its start, and
// these masks hand out operator status.
bool MatchUserMask(const UserMask& mask, std::string_view fullText) {
    std::string_view nick;
    std::string_view rest = fullText;
    // Without a "!" the nick stays empty, which a kAny part still accepts.
    if (size_t bang = fullText.find('!'); bang != std::string_view::npos) {
        nick = fullText.substr(0, bang);
        rest = fullText.substr(bang + 1);
    }
    if (!MatchMaskPart(mask.nick, nick)) return false;
    std::string_view user;
    std::string_view host = rest;
    if (size_t at = rest.find('@'); at != std::string_view::npos) {
        user = rest.substr(0, at);
        host = rest.substr(at + 1);
    }
    return MatchMaskPart(mask.user, user) && MatchMaskPart(mask.host, host);
}

std::string UserMaskText(const UserMask& mask) {
    return MaskPartText(mask.nick) + "!" + MaskPartText(mask.user) + "@" + MaskPartText(mask.host);
}

bool SameUserMask(const UserMask& a, const UserMask& b) {
    return SameMaskPart(a.nick, b.nick) && SameMaskPart(a.user, b.user) &&
           SameMaskPart(a.host, b.host);
}

// Compares the masks themselves, not what they cover: "*" does not find "ab*". The pointer leads
// into list and is valid only while that element stays in place.
const UserMask* FindUserMask(const std::vector<UserMask>& list, const UserMask& mask) {
    for (const UserMask& entry : list) {
        if (SameUserMask(entry, mask)) return &entry;
    }
    return nullptr;
}

bool AnyMaskMatches(const std::vector<UserMask>& list, std::string_view fullText) {
    for (const UserMask& entry : list) {
        if (MatchUserMask(entry, fullText)) return true;
    }
    return false;
}
