#include "frames/text_line.h"

#include <algorithm>
#include <cstring>

#include "core/kanji.h"

namespace {

bool IsAsciiLetter(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsWordByte(unsigned char c) {
    return c >= 0x21 && c <= 0x7F;
}

bool IsPair(std::string_view text, size_t i) {
    return IsSjisLead(static_cast<unsigned char>(text[i])) && i + 1 < text.size() &&
           IsSjisTrail(static_cast<unsigned char>(text[i + 1]));
}

// Byte i is the second byte of a double-byte character. Walked from the
// start of the whole line, because a trail byte (0x40..0xFC) looks like a
// letter or a lead byte when taken on its own.
bool IsTrailAt(std::string_view text, size_t i) {
    size_t at = 0;
    while (at < i) at += IsPair(text, at) ? 2 : 1;
    return at > i;
}

// attributes may still be empty: a line without time stamp or prefix gets
// them only once something in it is marked.
void Mark(std::vector<uint8_t>& attributes, size_t size, size_t from, size_t to, uint8_t bit) {
    if (attributes.empty()) attributes.resize(size, 0);
    for (size_t i = from; i < to; ++i) attributes[i] |= bit;
}

// from is the start of a character. True when an address was marked.
bool MarkWebAddresses(std::string_view text, size_t from, std::vector<uint8_t>& attributes) {
    // Most lines hold no address at all.
    if (text.find("://", from) == std::string_view::npos) return false;
    bool marked = false;
    size_t i = from;
    while (i < text.size()) {
        // A double-byte character ends a word, whatever its bytes look like.
        if (IsPair(text, i) || !IsWordByte(static_cast<unsigned char>(text[i]))) {
            i += IsPair(text, i) ? 2 : 1;
            continue;
        }
        size_t end = i;
        while (end < text.size() && !IsPair(text, end) &&
               IsWordByte(static_cast<unsigned char>(text[end])))
            ++end;
        if (IsWebAddress(text.substr(i, end - i))) {
            Mark(attributes, text.size(), i, end, TextAttr::kUnderline);
            marked = true;
        }
        i = end;
    }
    return marked;
}

void MarkKeywords(std::string_view text, size_t from, const KeywordFinder& findKeyword,
                  std::vector<uint8_t>& attributes, bool& found) {
    const std::string_view message = text.substr(from);
    size_t pos = 0;
    while (pos < message.size()) {
        const std::optional<TextMark> match = findKeyword(message, pos);
        // Only a match that moves the search on counts: an empty one, one
        // before pos or one outside the text would repeat or mean nothing.
        if (!match || match->length == 0 || match->start < pos || match->start >= message.size())
            break;
        size_t begin = from + match->start;
        size_t end = begin + std::min(match->length, message.size() - match->start);
        // A match that cuts a double-byte character takes the whole character.
        if (IsTrailAt(text, begin)) --begin;
        if (end < text.size() && IsTrailAt(text, end)) ++end;
        Mark(attributes, text.size(), begin, end, TextAttr::kKeyword);
        found = true;
        pos = end - from;
    }
}

// Eight bytes a step: chat text rarely holds a byte below 0x20, so the exact
// test for the three control characters runs only when one is there.
bool HasByteBelowSpace(std::string_view text) {
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    const char* p = text.data();
    size_t n = text.size();
    uint64_t found = 0;
    for (; n >= 8; p += 8, n -= 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        // A byte below 0x20 borrows into its high bit; a byte with its own
        // high bit set is masked off by ~word.
        found |= (word - kOnes * 0x20) & ~word & kHigh;
    }
    for (; n > 0; ++p, --n) found |= static_cast<unsigned char>(*p) < 0x20;
    return found != 0;
}

bool HasControl(std::string_view message) {
    if (!HasByteBelowSpace(message)) return false;
    for (const char c : message)
        if (c == TextControl::kBold || c == TextControl::kUnderline || c == TextControl::kReverse)
            return true;
    return false;
}

bool HasHighByte(std::string_view text) {
    unsigned char bits = 0;
    for (const char c : text) bits |= static_cast<unsigned char>(c);
    return (bits & 0x80) != 0;
}

}  // namespace

std::vector<TextRun> TextRuns(const TextLine& line) {
    std::vector<TextRun> runs;
    const size_t size = line.text.size();
    size_t start = 0;
    while (start < size) {
        const uint8_t attributes = line.AttributeAt(start);
        size_t end = start + 1;
        while (end < size && line.AttributeAt(end) == attributes) ++end;
        runs.push_back({start, end - start, attributes});
        start = end;
    }
    return runs;
}

bool IsWebAddress(std::string_view word) {
    size_t i = 0;
    while (i < word.size() && IsAsciiLetter(static_cast<unsigned char>(word[i]))) ++i;
    if (i == 0 || word.substr(i, 3) != "://") return false;
    return i + 3 < word.size() && word[i + 3] != '/';
}

TextLine BuildTextLine(int kind, std::optional<std::string_view> timeStamp, std::string_view prefix,
                       std::string_view message, const KeywordFinder& findKeyword) {
    TextLine line;
    line.kind = kind;
    std::string& text = line.text;
    std::vector<uint8_t> attributes;
    const size_t stampSize = timeStamp ? timeStamp->size() + 1 : 0;
    const size_t headSize = stampSize + prefix.size();
    text.reserve(headSize + message.size());
    bool any = (timeStamp && !timeStamp->empty()) || !prefix.empty();
    size_t messageStart = headSize;

    if (!HasControl(message)) {
        // The message keeps its bytes and carries no attribute of its own,
        // so a character can only straddle two pieces where the prefix
        // ends: nothing pairs with the space after the time stamp.
        if (timeStamp) {
            text.append(*timeStamp);
            text.push_back(' ');
        }
        text.append(prefix);
        text.append(message);
        if (any) {
            attributes.resize(text.size(), 0);
            std::memset(attributes.data(), TextAttr::kTime, stampSize - (timeStamp ? 1 : 0));
            std::memset(attributes.data() + stampSize, TextAttr::kNick, prefix.size());
        }
        const size_t last = headSize - 1;
        if (headSize > 0 && headSize < text.size() &&
            IsSjisLead(static_cast<unsigned char>(text[last]))) {
            // Without a high byte before it, every byte there is a
            // character of its own.
            size_t i = last;
            if (HasHighByte(text.substr(0, last)))
                for (i = 0; i < last;) i += IsPair(text, i) ? 2 : 1;
            if (i == last && IsPair(text, last)) {
                if (any) attributes[headSize] = attributes[last];
                ++messageStart;
            }
        }
    } else {
        attributes.reserve(text.capacity());
        if (timeStamp) {
            text.append(*timeStamp);
            attributes.resize(text.size(), TextAttr::kTime);
            text.push_back(' ');
            attributes.push_back(0);
        }
        text.append(prefix);
        attributes.resize(text.size(), TextAttr::kNick);
        uint8_t current = 0;
        for (const char c : message) {
            switch (c) {
                case TextControl::kBold:
                    current ^= TextAttr::kBold;
                    continue;
                case TextControl::kUnderline:
                    current ^= TextAttr::kUnderline;
                    continue;
                case TextControl::kReverse:
                    current ^= TextAttr::kReverse;
                    continue;
                default:
                    break;
            }
            text.push_back(c);
            attributes.push_back(current);
            any = any || current != 0;
        }

        // Removing a control character can join a stray lead byte to the
        // byte after it, and a prefix may end in one. The character keeps
        // the attributes of its first byte so that no run splits it, and it
        // counts as part of the piece it starts in.
        const bool doubleBytes = HasHighByte(text);
        for (size_t i = 0; doubleBytes && i < text.size();) {
            if (IsPair(text, i)) {
                attributes[i + 1] = attributes[i];
                if (i + 1 == messageStart) ++messageStart;
                i += 2;
            } else {
                ++i;
            }
        }
    }

    if (MarkWebAddresses(text, messageStart, attributes)) any = true;
    if (!prefix.empty() && findKeyword)
        MarkKeywords(text, messageStart, findKeyword, attributes, line.hasKeyword);
    any = any || line.hasKeyword;

    if (any) line.attributes = std::move(attributes);
    return line;
}
