// One line of a frame's message view and how it is put together from what
// the frame prints: time stamp, nick prefix and message, with the IRC
// formatting control characters turned into attribute bytes. Qt-free; the
// window lays the lines out and draws them run by run.
//
// All text is Shift-JIS. Every offset here is a byte offset into
// TextLine::text(), and no attribute run, web address or keyword mark begins
// or ends between the two bytes of a double-byte character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Attribute bits of a byte of text.
namespace TextAttr {
constexpr uint8_t kBold = 0x01;
constexpr uint8_t kUnderline = 0x02;  // also every web address
constexpr uint8_t kReverse = 0x04;
constexpr uint8_t kNick = 0x20;     // the nick prefix
constexpr uint8_t kTime = 0x40;     // the time stamp (not the space after it)
constexpr uint8_t kKeyword = 0x80;  // a keyword match
}  // namespace TextAttr

// The message formatting control characters removed from the text.
namespace TextControl {
constexpr char kBold = 0x02;
constexpr char kUnderline = 0x1F;
constexpr char kReverse = 0x16;
}  // namespace TextControl

// A maximal stretch of bytes with equal attributes; drawing and measuring
// go by these.
struct TextRun {
    size_t start = 0;
    size_t length = 0;
    uint8_t attributes = 0;
    bool operator==(const TextRun&) const = default;
};

// Every line a window shows is kept for the window's life, so a line is
// small: its text and its attribute runs share one heap block (none for an
// empty line), and the handle is that block with the kind and the keyword
// flag beside it. Copies are deep.
class TextLine {
  public:
    int32_t kind = 0;
    bool hasKeyword = false;

    TextLine() = default;
    // attributes: empty when no byte has one, otherwise one byte per byte
    // of text. Kept as runs; a line whose bytes are all 0 keeps none.
    TextLine(int32_t kind, std::string_view text, std::span<const uint8_t> attributes,
             bool hasKeyword);
    // runs: in order and apart; bytes outside them have no attribute.
    // Empty runs go, and neighbours alike are joined.
    TextLine(int32_t kind, std::string_view text, std::span<const TextRun> runs, bool hasKeyword);
    TextLine(const TextLine& other);
    TextLine& operator=(const TextLine& other);
    TextLine(TextLine&&) noexcept = default;
    TextLine& operator=(TextLine&&) noexcept = default;

    // What is drawn and copied, control characters removed.
    std::string_view text() const;
    // Some byte has an attribute.
    bool HasAttributes() const { return RunCount() != 0; }
    // 0 past the end.
    uint8_t AttributeAt(size_t offset) const;
    // One past the last byte of the run that holds offset; the text's size
    // from there on.
    size_t RunEndAt(size_t offset) const;
    // The kept runs, maximal, in order and covering the text; none when no
    // byte has an attribute.
    size_t RunCount() const;
    TextRun Run(size_t index) const;
    // What the line's block takes from the allocator, its bookkeeping
    // included; 0 for an empty line. Not the slot.
    size_t HeldBytes() const;

  private:
    // The block: uint32 text size, uint32 run count, the runs' uint32
    // starts, their attribute bytes, then the text.
    static constexpr size_t kHeader = 8;
    static size_t BlockSize(size_t textSize, size_t runs) { return kHeader + runs * 5 + textSize; }
    struct RunMark {
        uint32_t start;
        uint8_t attributes;
    };
    // Makes the block; marks are maximal and the first starts at 0, or
    // there are none.
    void Make(std::string_view text, std::span<const RunMark> marks);
    // Reused from line to line, emptied.
    static std::vector<RunMark>& MarkBuffer();
    size_t TextSize() const;
    uint32_t Start(size_t run) const;
    // The run that holds offset (offset below the text's size, some runs).
    size_t RunIndexAt(size_t offset) const;

    std::unique_ptr<char[]> block_;
};

// In order, covering the whole text; a line without attributes is one run,
// an empty line has none.
std::vector<TextRun> TextRuns(const TextLine& line);

// A stretch of a text: a keyword match.
struct TextMark {
    size_t start = 0;
    size_t length = 0;
};
// The keyword list's search: in message, the earliest match starting at or
// after from, the longest of those; none when there is none. The offsets
// are those of message. KeywordList::FindKeyword answers this, its
// KeywordMatch{position, length} taken as start and length.
using KeywordFinder = std::function<std::optional<TextMark>(std::string_view message, size_t from)>;

// A word (a run of single bytes 0x21..0x7F) that is a web address: ASCII
// letters, one ":", two "/" and at least one more character, which is not
// a third "/".
bool IsWebAddress(std::string_view word);

// timeStamp: the formatted time, or none when time stamps are off; one
// space follows it. An empty prefix is none. Keywords are looked for only
// in lines that have a prefix (someone speaks), and only in the message;
// an empty finder finds nothing.
TextLine BuildTextLine(int kind, std::optional<std::string_view> timeStamp, std::string_view prefix,
                       std::string_view message, const KeywordFinder& findKeyword);
