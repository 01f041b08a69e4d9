#include "engine/blackbox/sidecar.h"

#include "engine/blackbox/files.h"
#include "engine/util/format.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cinttypes>
#include <functional>
#include <limits>

namespace zv::blackbox {
namespace {

constexpr auto kNotFound = std::string_view::npos;

/// Of a session's or a gap's object; what lies further on is not read.
constexpr std::size_t kMaxObjectBytes = 399;

/// By `GapKind`.
constexpr std::array<const char*, 4> kGapTexts = {
    "IOProc пропустил время (нули)",
    "потеряно чёрным ящиком (нули)",
    "не записано: ошибка записи на диск (нули)",
    "нули",
};

/// A device or a folder can be named anything, and must not be able to pose as a key.
std::string jsonText(std::string_view text) {
    std::string result = "\"";
    for (const char byte : text) {
        if (byte == '"' || byte == '\\') result += '\\';
        result += static_cast<unsigned char>(byte) < ' ' ? ' ' : byte;
    }
    return result + '"';
}

std::string formatSpan(const Span& span) {
    std::string text =
        formatted("{\"from_frame\": %" PRId64 ", \"delta_b\": %" PRId64 ", \"session\": %" PRIu64 ", \"t0\": %" PRIu64,
                  span.from, span.deltaB, span.key.session, span.key.t0);
    if (span.hasEpochAndD) text += formatted(", \"epoch\": %u, \"d\": %u", span.epoch, span.d);
    return text + '}';
}

std::string formatGap(const Gap& gap) {
    return formatted("{\"at_frame\": %" PRIu64 ", \"frames\": %" PRIu64 ", \"kind\": \"%s\"}", gap.at, gap.frames,
                     kGapTexts[static_cast<std::size_t>(gap.kind)]);
}

template <class Item>
std::string formatArray(const std::vector<Item>& items, std::string (*formatItem)(const Item&)) {
    if (items.empty()) return "[]";
    std::string text;
    for (const Item& item : items) text += (text.empty() ? "[\n    " : ",\n    ") + formatItem(item);
    return text + "\n  ]";
}

/// What follows the first occurrence of a key; empty when there is none.
std::string_view after(std::string_view text, std::string_view key) {
    const std::string pattern = '"' + std::string(key) + "\": ";
    const std::size_t position = text.find(pattern);
    return position == kNotFound ? std::string_view() : text.substr(position + pattern.size());
}

/// Leaves `out` alone and gives false when the key is missing or its number does not fit.
template <class Number>
bool readNumber(std::string_view text, std::string_view key, Number& out) {
    const std::string_view value = after(text, key);
    return std::from_chars(value.data(), value.data() + value.size(), out).ec == std::errc();
}

/// A frame position or count: below 2^63, so that sums of two cannot wrap.
bool readFrameCount(std::string_view text, std::string_view key, std::uint64_t& out) {
    return readNumber(text, key, out) && out <= std::numeric_limits<std::int64_t>::max();
}

std::string readText(std::string_view text, std::string_view key) {
    const std::string_view value = after(text, key);
    std::string result;
    for (std::size_t i = 1; i < value.size() && value[i] != '"'; ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) ++i;
        result += value[i];
    }
    return result;
}

/// The objects of the array under `key`, each from `opening` to the next closing brace, of which the first
/// `kMaxObjectBytes` are read. Text between them that does not begin an object, a stray brace among it, is passed
/// over, and the next object is looked for after the close of the last, so that a damaged file is read in one pass.
std::optional<std::vector<std::string_view>> readObjects(std::string_view text, std::string_view key,
                                                         std::string_view opening) {
    std::string_view array = after(text, key);
    if (!array.starts_with('[') || array.find(']') == kNotFound) return std::nullopt;
    array = array.substr(0, array.find(']'));

    // A skipping search, since a damaged list of open braces holds a near match at every byte.
    const std::boyer_moore_horspool_searcher searcher(opening.begin(), opening.end());
    const auto findOpening = [&](std::size_t from) {
        const auto found = std::search(array.begin() + static_cast<std::ptrdiff_t>(from), array.end(), searcher);
        return found == array.end() ? kNotFound : static_cast<std::size_t>(found - array.begin());
    };
    std::vector<std::string_view> objects;
    for (std::size_t start = findOpening(0); start != kNotFound;) {
        const std::size_t end = array.find('}', start);
        objects.push_back(array.substr(start, std::min(end - start, kMaxObjectBytes)));
        start = end == kNotFound ? kNotFound : findOpening(end);
    }
    return objects;
}

bool readSpans(std::string_view text, std::vector<Span>& spans) {
    const auto objects = readObjects(text, "sessions", R"({"from_frame": )");
    if (!objects || objects->size() > kMaxSpans) return false;
    for (const std::string_view object : *objects) {
        Span span;
        const bool complete = readNumber(object, "from_frame", span.from) &&
                              readNumber(object, "delta_b", span.deltaB) &&
                              readNumber(object, "session", span.key.session) && readNumber(object, "t0", span.key.t0);
        if (!complete || span.from < (spans.empty() ? 0 : spans.back().from)) return false;
        span.hasEpochAndD = readNumber(object, "epoch", span.epoch) && readNumber(object, "d", span.d);
        spans.push_back(span);
    }
    return true;
}

GapKind kindOfGap(std::string_view object) {
    if (object.find("IOProc") != kNotFound) return GapKind::callbackSkip;
    const auto known = std::ranges::find(kGapTexts, readText(object, "kind"));
    return known == kGapTexts.end() ? GapKind::unexplained : static_cast<GapKind>(known - kGapTexts.begin());
}

void readGaps(std::string_view text, std::vector<Gap>& gaps) {
    const auto objects = readObjects(text, "gaps", R"({"at_frame": )");
    if (!objects) return;
    for (const std::string_view object : *objects) {
        Gap gap{.kind = kindOfGap(object)};
        if (!readFrameCount(object, "at_frame", gap.at) || !readFrameCount(object, "frames", gap.frames)) return;
        gaps.push_back(gap);
    }
}

} // namespace

std::string formatSidecar(const Sidecar& sidecar) {
    std::string text;
    const auto member = [&](const char* key, const std::string& value) {
        text += (text.empty() ? "{\n  " : ",\n  ") + jsonText(key) + ": " + value;
    };
    member("file", jsonText(sidecar.file));
    member("sr", std::to_string(sidecar.sampleRate));
    member("channels", "2");
    member("format", jsonText("Float32 LE interleaved"));
    member("card", jsonText(sidecar.card));
    member("card_epoch", std::to_string(sidecar.cardEpoch));
    member("c0", std::to_string(sidecar.c0));
    member("C", std::to_string(sidecar.compensation));
    member("frames", std::to_string(sidecar.frames));
    member("tag_formula", jsonText("tag(i) = c0 + i - C - delta_b (для i от from_frame своей сессии)"));
    member("sessions", formatArray(sidecar.spans, formatSpan));
    member("gaps", formatArray(sidecar.gaps, formatGap));
    if (const auto& origin = sidecar.trimmedFrom) {
        member("trimmed_from", jsonText(origin->file));
        member("trimmed_range", formatted("[%" PRIu64 ", %" PRIu64 "]", origin->range.from, origin->range.to));
    }
    return text + "\n}\n";
}

std::optional<Sidecar> parseSidecar(std::string_view text) {
    Sidecar sidecar{.file = readText(text, "file"), .card = readText(text, "card")};
    const bool placed = readFrameCount(text, "c0", sidecar.c0) && readNumber(text, "C", sidecar.compensation) &&
                        readFrameCount(text, "frames", sidecar.frames);
    if (!placed || !readSpans(text, sidecar.spans)) return std::nullopt;
    readNumber(text, "sr", sidecar.sampleRate);
    readNumber(text, "card_epoch", sidecar.cardEpoch);
    readGaps(text, sidecar.gaps);
    return sidecar;
}

std::optional<Sidecar> readSidecar(const std::string& audioPath) {
    const std::optional<std::string> text = readPlainFile(sidecarPathOf(audioPath), kMaxSidecarBytes);
    if (!text) return std::nullopt;
    return parseSidecar(*text);
}

} // namespace zv::blackbox
