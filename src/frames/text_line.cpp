#include "frames/text_line.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>

#include <malloc.h>

#include "core/kanji.h"

// ---- the kept line ----------------------------------------------------

// A window keeps one handle per line it ever showed.
static_assert(sizeof(TextLine) <= 16);

namespace {

uint32_t LoadWord(const char* at) {
    uint32_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

void StoreWord(char* at, uint32_t word) {
    std::memcpy(at, &word, sizeof word);
}

// The first index from `from` on whose byte differs from bytes[from], or
// bytes.size(). Eight bytes a step: runs are long, most lines have few.
size_t SameUntil(std::span<const uint8_t> bytes, size_t from) {
    const uint8_t value = bytes[from];
    const uint64_t spread = 0x0101010101010101ull * value;
    size_t i = from + 1;
    for (; i + 8 <= bytes.size(); i += 8) {
        uint64_t word;
        std::memcpy(&word, bytes.data() + i, 8);
        if (const uint64_t diff = word ^ spread) {
            if constexpr (std::endian::native == std::endian::little)
                return i + size_t(std::countr_zero(diff)) / 8;
            else
                return i + size_t(std::countl_zero(diff)) / 8;
        }
    }
    while (i < bytes.size() && bytes[i] == value) ++i;
    return i;
}

}  // namespace

std::vector<TextLine::RunMark>& TextLine::MarkBuffer() {
    static thread_local std::vector<RunMark> marks;
    marks.clear();
    return marks;
}

TextLine::TextLine(int32_t kind_, std::string_view text, std::span<const uint8_t> attributes,
                   bool hasKeyword_)
    : kind(kind_), hasKeyword(hasKeyword_) {
    // Sizes are kept in 32 bits; nothing prints a line of 4 GiB.
    text = text.substr(0, std::numeric_limits<uint32_t>::max());
    attributes = attributes.first(std::min(attributes.size(), text.size()));
    std::vector<RunMark>& marks = MarkBuffer();
    bool any = false;
    for (size_t i = 0; i < attributes.size(); i = SameUntil(attributes, i)) {
        marks.push_back({uint32_t(i), attributes[i]});
        any = any || attributes[i] != 0;
    }
    // Bytes past the attributes given have none.
    if (attributes.size() < text.size() && (attributes.empty() || attributes.back() != 0))
        marks.push_back({uint32_t(attributes.size()), 0});
    if (!any) marks.clear();
    Make(text, marks);
}

TextLine::TextLine(int32_t kind_, std::string_view text, std::span<const TextRun> runs,
                   bool hasKeyword_)
    : kind(kind_), hasKeyword(hasKeyword_) {
    text = text.substr(0, std::numeric_limits<uint32_t>::max());
    std::vector<RunMark>& marks = MarkBuffer();
    bool any = false;
    const auto add = [&](size_t start, uint8_t attributes) {
        if (!marks.empty() && marks.back().attributes == attributes) return;
        marks.push_back({uint32_t(start), attributes});
        any = any || attributes != 0;
    };
    size_t pos = 0;
    for (const TextRun& run : runs) {
        if (run.start >= text.size()) continue;
        const size_t end = run.start + std::min(run.length, text.size() - run.start);
        const size_t start = std::max(run.start, pos);
        if (start >= end) continue;
        if (start > pos) add(pos, 0);
        add(start, run.attributes);
        pos = end;
    }
    if (pos < text.size()) add(pos, 0);
    if (!any) marks.clear();
    Make(text, marks);
}

void TextLine::Make(std::string_view text, std::span<const RunMark> marks) {
    if (text.empty()) return;
    const size_t runs = marks.size();
    block_ = std::make_unique_for_overwrite<char[]>(BlockSize(text.size(), runs));
    char* const block = block_.get();
    StoreWord(block, uint32_t(text.size()));
    StoreWord(block + 4, uint32_t(runs));
    char* const starts = block + kHeader;
    char* const values = starts + runs * 4;
    for (size_t i = 0; i < runs; ++i) {
        StoreWord(starts + i * 4, marks[i].start);
        values[i] = char(marks[i].attributes);
    }
    std::memcpy(values + runs, text.data(), text.size());
}

TextLine::TextLine(const TextLine& other) : kind(other.kind), hasKeyword(other.hasKeyword) {
    if (!other.block_) return;
    const size_t size = BlockSize(other.TextSize(), other.RunCount());
    block_ = std::make_unique_for_overwrite<char[]>(size);
    std::memcpy(block_.get(), other.block_.get(), size);
}

TextLine& TextLine::operator=(const TextLine& other) {
    if (this != &other) *this = TextLine(other);
    return *this;
}

size_t TextLine::HeldBytes() const {
    if (!block_) return 0;
    // The allocator's word of bookkeeping before each block it gives out.
    return malloc_usable_size(block_.get()) + sizeof(size_t);
}

size_t TextLine::TextSize() const {
    return block_ ? LoadWord(block_.get()) : 0;
}

size_t TextLine::RunCount() const {
    return block_ ? LoadWord(block_.get() + 4) : 0;
}

uint32_t TextLine::Start(size_t run) const {
    return LoadWord(block_.get() + kHeader + run * 4);
}

std::string_view TextLine::text() const {
    if (!block_) return {};
    return {block_.get() + kHeader + RunCount() * 5, TextSize()};
}

size_t TextLine::RunIndexAt(size_t offset) const {
    // The last run starting at or before offset; the first starts at 0.
    size_t low = 0, high = RunCount();
    while (high - low > 1) {
        const size_t mid = low + (high - low) / 2;
        if (Start(mid) <= offset)
            low = mid;
        else
            high = mid;
    }
    return low;
}

uint8_t TextLine::AttributeAt(size_t offset) const {
    const size_t runs = RunCount();
    if (runs == 0 || offset >= TextSize()) return 0;
    return uint8_t(block_[kHeader + runs * 4 + RunIndexAt(offset)]);
}

size_t TextLine::RunEndAt(size_t offset) const {
    const size_t runs = RunCount();
    const size_t size = TextSize();
    if (runs == 0 || offset >= size) return size;
    const size_t next = RunIndexAt(offset) + 1;
    return next < runs ? Start(next) : size;
}

TextRun TextLine::Run(size_t index) const {
    const size_t runs = RunCount();
    if (index >= runs) return {};
    const size_t start = Start(index);
    const size_t end = index + 1 < runs ? Start(index + 1) : TextSize();
    return {start, end - start, uint8_t(block_[kHeader + runs * 4 + index])};
}

std::vector<TextRun> TextRuns(const TextLine& line) {
    std::vector<TextRun> runs;
    const size_t count = line.RunCount();
    if (count == 0) {
        if (!line.text().empty()) runs.push_back({0, line.text().size(), 0});
        return runs;
    }
    runs.reserve(count);
    for (size_t i = 0; i < count; ++i) runs.push_back(line.Run(i));
    return runs;
}

// ---- building a line --------------------------------------------------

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

// The attribute bytes of a line being built. Most lines are a time stamp,
// a prefix and a message without formatting, address or keyword: their
// runs follow from the head alone, and the bytes are made only once
// something in the message is marked.
struct LineAttributes {
    std::vector<uint8_t>& bytes;  // empty until made
    size_t size = 0;              // of the text
    size_t stampEnd = 0;          // [0, stampEnd): the time stamp
    size_t nickStart = 0;         // [nickStart, nickEnd): the prefix
    size_t nickEnd = 0;

    void Make() {
        bytes.assign(size, 0);
        std::memset(bytes.data(), TextAttr::kTime, stampEnd);
        std::memset(bytes.data() + nickStart, TextAttr::kNick, nickEnd - nickStart);
    }
    std::array<TextRun, 2> HeadRuns() const {
        return {TextRun{0, stampEnd, TextAttr::kTime},
                TextRun{nickStart, nickEnd - nickStart, TextAttr::kNick}};
    }
};

void Mark(LineAttributes& attributes, size_t from, size_t to, uint8_t bit) {
    if (attributes.bytes.empty()) attributes.Make();
    for (size_t i = from; i < to; ++i) attributes.bytes[i] |= bit;
}

// from is the start of a character. True when an address was marked.
bool MarkWebAddresses(std::string_view text, size_t from, LineAttributes& attributes) {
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
            Mark(attributes, i, end, TextAttr::kUnderline);
            marked = true;
        }
        i = end;
    }
    return marked;
}

void MarkKeywords(std::string_view text, size_t from, const KeywordFinder& findKeyword,
                  LineAttributes& attributes, bool& found) {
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
        Mark(attributes, begin, end, TextAttr::kKeyword);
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

// The buffers a line is put together in. The keyword finder is outside
// code: should it build a line itself, that one gets buffers of its own.
struct Scratch {
    std::string text;
    std::vector<uint8_t> attributes;
    bool busy = false;
};

class ScratchLease {
  public:
    ScratchLease() {
        static thread_local Scratch shared;
        scratch_ = shared.busy ? &own_ : &shared;
        scratch_->busy = true;
        scratch_->text.clear();
        scratch_->attributes.clear();
    }
    ~ScratchLease() {
        // An odd huge line does not keep its buffers for good.
        constexpr size_t kKeep = 64 * 1024;
        if (scratch_->text.capacity() > kKeep) std::string().swap(scratch_->text);
        if (scratch_->attributes.capacity() > kKeep)
            std::vector<uint8_t>().swap(scratch_->attributes);
        scratch_->busy = false;
    }
    ScratchLease(const ScratchLease&) = delete;
    ScratchLease& operator=(const ScratchLease&) = delete;
    Scratch* operator->() { return scratch_; }

  private:
    Scratch own_;
    Scratch* scratch_;
};

bool HasHighByte(std::string_view text) {
    unsigned char bits = 0;
    for (const char c : text) bits |= static_cast<unsigned char>(c);
    return (bits & 0x80) != 0;
}

}  // namespace

bool IsWebAddress(std::string_view word) {
    size_t i = 0;
    while (i < word.size() && IsAsciiLetter(static_cast<unsigned char>(word[i]))) ++i;
    if (i == 0 || word.substr(i, 3) != "://") return false;
    return i + 3 < word.size() && word[i + 3] != '/';
}

TextLine BuildTextLine(int kind, std::optional<std::string_view> timeStamp, std::string_view prefix,
                       std::string_view message, const KeywordFinder& findKeyword) {
    // Put together in buffers that stay: a flood brings a line after
    // another, and a kept line is one block made at the end.
    ScratchLease scratch;
    std::string& text = scratch->text;
    std::vector<uint8_t>& attributes = scratch->attributes;
    bool hasKeyword = false;
    const size_t stampSize = timeStamp ? timeStamp->size() + 1 : 0;
    const size_t headSize = stampSize + prefix.size();
    text.reserve(headSize + message.size());
    bool any = (timeStamp && !timeStamp->empty()) || !prefix.empty();
    size_t messageStart = headSize;
    LineAttributes marks{attributes};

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
            marks.stampEnd = stampSize - (timeStamp ? 1 : 0);
            marks.nickStart = stampSize;
            marks.nickEnd = headSize;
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
                // Only a prefix can end in a lead byte (the time stamp is
                // followed by a space): the character is the prefix's.
                if (any) marks.nickEnd = headSize + 1;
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

    marks.size = text.size();
    if (MarkWebAddresses(text, messageStart, marks)) any = true;
    if (!prefix.empty() && findKeyword)
        MarkKeywords(text, messageStart, findKeyword, marks, hasKeyword);
    any = any || hasKeyword;

    if (!any) return TextLine(kind, text, std::span<const uint8_t>(), hasKeyword);
    if (attributes.empty()) {
        const auto head = marks.HeadRuns();
        return TextLine(kind, text, std::span<const TextRun>(head), hasKeyword);
    }
    return TextLine(kind, text, std::span<const uint8_t>(attributes), hasKeyword);
}
