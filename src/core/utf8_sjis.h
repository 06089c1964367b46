// UTF-8 <-> Shift-JIS (code page 932), for the peers that speak UTF-8 where
// the wire is otherwise JIS.
//
// The mapping is code page 932's, with the second code points Unicode has
// for a few of its characters (wave dash U+301C, U+2016, U+2212, U+2014,
// U+00A2, U+00A3, U+00AC, U+00A6) taken as the ones code page 932 encodes.
// It is the program's one mapping: the window boundary
// (platform/qt/sjis_codec.h) converts through the UTF-16 forms below, so a
// line reads the same whether it came from the wire or the keyboard. A
// character code page 932 cannot hold becomes the geta mark 0x81AC and is
// counted.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The code a line travels in.
enum class WireCode { kJis, kUtf8 };

// Whether a received line is to be read as UTF-8: it is valid UTF-8
// (shortest forms, no surrogates, at most U+10FFFF), or would be but for a
// last character cut short (a server cut the line at its byte limit), and
// holds a byte of 0x80 or above. Everything else is JIS (pure ASCII reads
// the same either way).
bool IsUtf8Line(std::string_view line);

// Converts a line that IsUtf8Line accepts into out (capacity outSize bytes;
// on return the bytes written, never more than the line's length). Returns
// the number of characters written as the geta mark, or -1 when the line is
// not valid UTF-8 (out then holds nothing useful). Stops at a character
// boundary when out is full.
long Utf8ToSjis(std::string_view utf8, char* out, size_t& outSize);
// The same into a string.
long Utf8ToSjis(std::string_view utf8, std::string& out);

// A line as the user wrote it (UTF-8) in Shift-JIS, and what each of its
// geta marks stands for, in order: the UTF-8 of a character Shift-JIS cannot
// hold, or nothing for a geta mark written as such. False when utf8 is not
// valid UTF-8.
struct MarkedSjis {
    std::string sjis;
    std::vector<std::string> marks;
};
bool Utf8ToMarkedSjis(std::string_view utf8, MarkedSjis& out);
// Back to UTF-8 after the Shift-JIS was edited without adding or removing
// geta marks (shorthands translated): each mark becomes what it stands for.
std::string MarkedSjisToUtf8(std::string_view sjis, const std::vector<std::string>& marks);

// Shift-JIS to UTF-8. A pair with no code point becomes U+3013 (the geta
// mark), a stray byte U+FFFD.
void SjisToUtf8(std::string_view sjis, std::string& out);
std::string SjisToUtf8(std::string_view sjis);

// The desktop's text (UTF-16) to and from Shift-JIS, for the window
// boundary: every code page 932 character maps as in the UTF-8 forms above.
// What is not such a character is taken as the desktop needs it:
// - the user-defined area 0xF040-0xF9FC is Unicode's private use area
//   U+E000-U+E757, as code page 932 has it, so that such a character read
//   from a file or the wire survives being shown and edited (the UTF-8 forms
//   give peers the geta mark for it);
// - a pair with no code point, and a stray byte, read as U+FFFD;
// - a code point Shift-JIS cannot hold, and a lone surrogate, is written as
//   "?" (the input line and the prompts keep such text from going out);
// - default-ignorable code points (zero-width and direction controls,
//   variation selectors, the byte order mark and the like) are dropped, and
//   count as held.
//
// Every character is one UTF-16 unit, so out needs sjis.size() units.
// Returns the units written.
size_t SjisToUtf16(std::string_view sjis, char16_t* out);
// out needs 2 * text.size() bytes. Returns the bytes written.
size_t Utf16ToSjis(std::u16string_view text, char* out);
// Where the first code point (one unit, or a surrogate pair's two) that
// Utf16ToSjis writes as "?" starts; text.size() when there is none.
size_t FirstUtf16OutsideSjis(std::u16string_view text);

// Whether the text holds a double-byte character outside JIS X 0208 (the NEC
// row 13, the NEC-selected and IBM extensions, the user-defined area):
// 7-bit JIS carries those only as rows that most clients cannot read.
bool HasCharOutsideJis(std::string_view sjis);

// One received line as the program reads it: UTF-8 when IsUtf8Line holds,
// else wire JIS (JisToSjis). out takes at most capacity - 1 bytes. A last
// character cut short is one geta mark, counted in geta.
struct DecodedLine {
    size_t length = 0;
    WireCode code = WireCode::kJis;
    long geta = 0;  // characters of a UTF-8 line shown as the geta mark
};
DecodedLine DecodeReceivedLine(const char* src, size_t length, char* out, size_t capacity);
