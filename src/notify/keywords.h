// The words highlighted wherever someone writes them, kept in "keyword.txt"
// one per line, and how a view reports a line that holds one.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "settings/app_settings.h"
#include "settings/data_file.h"
#include "settings/report.h"

struct KeywordMatch {
    size_t position = 0;
    size_t length = 0;  // never 0 in a result

    bool operator==(const KeywordMatch&) const = default;
};

class KeywordList {
  public:
    KeywordList(Files& files, std::string path, ErrorReporter report);

    // Empties the list and reads the file's lines in order, empty ones too.
    void LoadKeywordList();
    // Writes one line per keyword when the list was replaced since it was
    // read, or when it was read whole. False when it could not be written
    // (the user has been told; the list in memory stays as it is).
    bool SaveKeywordList();
    // The Keyword page's lines in its order; empty lines are left out.
    void ReplaceKeywords(std::vector<std::string> keywords);

    // The earliest occurrence at or after from of any keyword, the longest
    // of those starting there. Matching is exact (case included) and only
    // on whole Shift-JIS characters: a match neither starts nor ends inside
    // a double-byte character. An empty keyword matches nothing.
    std::optional<KeywordMatch> FindKeyword(std::string_view text, size_t from) const;
    // The keyword runs of a message text, left to right, each search going
    // on after the previous run. Empty: not a keyword line.
    std::vector<KeywordMatch> MarkKeywords(std::string_view text) const;

    const std::vector<std::string>& Keywords() const { return keywords_; }

    // How places are found: 0 byte by byte, 1 with 16-byte vectors
    // (SSSE3), 2 with 32-byte vectors (AVX2). The best the processor has is
    // the default. False, and nothing changed, when it lacks that one.
    bool UseScanLevel(int level);
    bool Changed() const { return changed_; }

  private:
    void IndexKeywords();

    DataFile file_;
    std::vector<std::string> keywords_;
    // Each keyword is looked for by its three adjacent bytes least likely
    // to turn up in chat (all of a shorter keyword), and is compared only
    // where they are. The places are found 16 or 32 at a time with the
    // processor's vector instructions where it has them. The choice
    // changes the speed, never the answer.
    struct Anchor {
        uint32_t index;   // into keywords_
        uint32_t offset;  // of the anchor's first byte in the keyword
        uint32_t length;
        // The first eight bytes (fewer for a shorter keyword), the first
        // lowest: most places fail on them without a call.
        uint64_t head;
        uint64_t headMask;
    };
    std::array<std::vector<Anchor>, 256> anchors_;
    // Every anchor (one to three bytes) belongs to one of eight groups, a
    // bit each. Per byte of an anchor and byte value: the groups of the
    // anchors with that value there; every group whose anchors end before
    // that byte. A place is tried when the tables of the bytes from it on
    // share a bit.
    std::array<std::array<uint8_t, 256>, 3> anchorBytes_{};
    // Per byte of an anchor: the groups for a place where that byte would
    // lie past the end of the text.
    std::array<uint8_t, 3> endGroups_{};
    // The tables folded by the low and the high half of the byte (per byte
    // of an anchor, 16 entries each): what the vector instructions look
    // up. They find every place the exact tables find, and some more.
    alignas(32) std::array<uint8_t, 96> nibbles_{};
    // The places worth a look from place `from` on, 32 a block, up to
    // maxBlocks blocks (bit k of masks[b]: place from + 32 * b + k); the
    // last block ends with the text. Gives the number of blocks.
    using RangeScan = size_t (*)(const unsigned char* bytes, size_t from, size_t size,
                                 const uint8_t* nibbles, uint32_t* masks, size_t maxBlocks);
    RangeScan scan_ = nullptr;
    size_t maxOffset_ = 0;
    bool changed_ = false;
};

// The Keyword page's OK: keyword.txt, then Options\Keyword WholeLine and
// Restore. False when either could not be written.
bool SaveKeywordOptions(KeywordList& keywords, SettingsStore& settingsStore,
                        const AppSettings& settings);

