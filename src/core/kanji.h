// Kanji code conversion between the program's Shift-JIS (code page 932) and
// the 7-bit JIS used on the wire (ASCII plus JIS X 0208 runs opened with
// ESC $ B and closed with ESC ( B).
//
// Both converters are stateless between calls: every call starts in ASCII
// mode, so callers always convert whole lines. They write into a buffer the
// caller owns and never allocate.
//
//   srcLen  in: bytes available at src;   out: bytes consumed
//   outSize in: capacity of out;          out: bytes written
//
// The converter stops before taking a source byte once capacity - 5 bytes
// are written, so the output never exceeds capacity - 1 and a terminating
// NUL always fits (none is written). Bytes of out past the returned outSize
// may be overwritten too (block stores), but never at or past capacity - 1.
// Neither converter writes a NUL for a double-byte character: a pair with no
// code point on the other side becomes the geta mark.
#pragma once

#include <cstddef>

// kana1ByteConv: half-width katakana go out as full-width (the Kana1ByteConv
// setting of whoever converts).
void SjisToJis(const char* src, size_t& srcLen, char* out, size_t& outSize, bool kana1ByteConv);
void JisToSjis(const char* src, size_t& srcLen, char* out, size_t& outSize);

// Code page 932 byte classes.
constexpr bool IsSjisLead(unsigned char c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}
constexpr bool IsSjisTrail(unsigned char c) {
    return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC);
}
constexpr bool IsHalfWidthKana(unsigned char c) {
    return c >= 0xA1 && c <= 0xDF;
}
