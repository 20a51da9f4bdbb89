// The DAB channel raster and the parsing of channel names, channel lists and
// frequencies for the tuning options.
#include "radio/band_channels.h"

#include <array>
#include <cctype>
#include <cstddef>
#include <iterator>

namespace radio {
namespace {

// Centre frequencies of the DAB blocks (EN 300 401 annex). Band III: the
// blocks of each TV channel, 1.712 MHz apart within it.
constexpr BandChannel kBandIII[] = {
    {"5A", 174928000},  {"5B", 176640000},  {"5C", 178352000},  {"5D", 180064000},
    {"6A", 181936000},  {"6B", 183648000},  {"6C", 185360000},  {"6D", 187072000},
    {"7A", 188928000},  {"7B", 190640000},  {"7C", 192352000},  {"7D", 194064000},
    {"8A", 195936000},  {"8B", 197648000},  {"8C", 199360000},  {"8D", 201072000},
    {"9A", 202928000},  {"9B", 204640000},  {"9C", 206352000},  {"9D", 208064000},
    {"10A", 209936000}, {"10B", 211648000}, {"10C", 213360000}, {"10D", 215072000},
    {"11A", 216928000}, {"11B", 218640000}, {"11C", 220352000}, {"11D", 222064000},
    {"12A", 223936000}, {"12B", 225648000}, {"12C", 227360000}, {"12D", 229072000},
    {"13A", 230784000}, {"13B", 232496000}, {"13C", 234208000},
    {"13D", 235776000}, {"13E", 237488000}, {"13F", 239200000},
};

// L-band: a plain raster, LA to LW 1.712 MHz apart from 1452.960 MHz.
constexpr size_t kLBandBlocks = 23;
constexpr uint32_t kLBandFirstHz = 1452960000;
constexpr uint32_t kLBandSpacingHz = 1712000;
constexpr auto kLBandNames = [] {
    std::array<std::array<char, 3>, kLBandBlocks> names{};
    for (size_t i = 0; i < kLBandBlocks; ++i) names[i] = {'L', static_cast<char>('A' + i), '\0'};
    return names;
}();

// The raster in order: Band III, then L-band.
constexpr auto kChannels = [] {
    std::array<BandChannel, std::size(kBandIII) + kLBandBlocks> all{};
    size_t n = 0;
    for (const BandChannel &c : kBandIII) all[n++] = c;
    for (size_t i = 0; i < kLBandBlocks; ++i)
        all[n++] = {kLBandNames[i].data(), kLBandFirstHz + static_cast<uint32_t>(i) * kLBandSpacingHz};
    return all;
}();
static_assert(kChannels.size() == 61, "38 Band III blocks and 23 L-band blocks");

constexpr std::array<BandChannel, 3> kOffsetChannels{{
    {"10N", 210096000},
    {"11N", 217088000},
    {"12N", 224096000},
}};

std::string_view Trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

bool SameName(std::string_view a, const char *b) {
    std::string_view other(b);
    if (a.size() != other.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != other[i]) return false;
    return true;
}

// Position in the raster, or -1.
int RasterIndex(std::string_view name) {
    for (size_t i = 0; i < kChannels.size(); ++i)
        if (SameName(name, kChannels[i].name)) return static_cast<int>(i);
    return -1;
}

std::string UnknownChannel(std::string_view name) {
    return "unknown channel '" + std::string(name) + "' (the channels are " + BandChannelNames() + ")";
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

} // namespace

std::span<const BandChannel> BandChannels() { return kChannels; }

std::span<const BandChannel> OffsetBandChannels() { return kOffsetChannels; }

const BandChannel *FindBandChannel(std::string_view name) {
    name = Trim(name);
    for (const BandChannel &c : kChannels)
        if (SameName(name, c.name)) return &c;
    for (const BandChannel &c : kOffsetChannels)
        if (SameName(name, c.name)) return &c;
    return nullptr;
}

bool LookupBandChannel(std::string_view name, BandChannel *channel, std::string *problem) {
    const BandChannel *found = FindBandChannel(name);
    if (found == nullptr) {
        *problem = UnknownChannel(Trim(name));
        return false;
    }
    *channel = *found;
    return true;
}

std::string BandChannelNames() {
    std::string names;
    for (const BandChannel &c : kChannels) {
        if (!names.empty()) names += ' ';
        names += c.name;
    }
    names += "; offset blocks";
    for (const BandChannel &c : kOffsetChannels) {
        names += ' ';
        names += c.name;
    }
    return names;
}

bool ParseBandChannelList(std::string_view text, std::vector<BandChannel> *channels, std::string *problem) {
    channels->clear();
    std::vector<const BandChannel *> chosen;
    auto add = [&chosen](const BandChannel *c) {
        for (const BandChannel *had : chosen)
            if (had == c) return;
        chosen.push_back(c);
    };
    if (Trim(text).empty()) {
        *problem = "no channels given (a list such as 11D,12C or a range such as 5A-13F)";
        return false;
    }
    size_t start = 0;
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string_view::npos) comma = text.size();
        const std::string_view item = Trim(text.substr(start, comma - start));
        start = comma + 1;
        if (item.empty()) {
            *problem = "an empty item in the channel list '" + std::string(text) + "'";
            return false;
        }
        const size_t dash = item.find('-');
        if (dash == std::string_view::npos) {
            const BandChannel *c = FindBandChannel(item);
            if (c == nullptr) {
                *problem = UnknownChannel(item);
                return false;
            }
            add(c);
            continue;
        }
        const std::string_view first = Trim(item.substr(0, dash));
        const std::string_view last = Trim(item.substr(dash + 1));
        const int from = RasterIndex(first);
        const int to = RasterIndex(last);
        if (from < 0 || to < 0) {
            const std::string_view bad = from < 0 ? first : last;
            if (FindBandChannel(bad) != nullptr)
                *problem = "the offset block " + std::string(bad) + " cannot bound a range; name it on its own";
            else
                *problem = UnknownChannel(bad);
            return false;
        }
        if (from > to) {
            *problem = "the channel range " + std::string(item) + " runs backwards (the raster goes 5A ... 13F, LA ... LW)";
            return false;
        }
        for (int i = from; i <= to; ++i) add(&kChannels[static_cast<size_t>(i)]);
    }
    for (const BandChannel *c : chosen) channels->push_back(*c);
    return true;
}

bool ParseFrequency(std::string_view text, uint32_t *hz, std::string *problem) {
    const std::string_view written = Trim(text);
    auto refuse = [&](const char *why) {
        *problem = "cannot use the frequency '" + std::string(written) + "': " + why;
        return false;
    };
    size_t at = 0;
    uint64_t whole = 0;
    size_t wholeDigits = 0;
    while (at < written.size() && std::isdigit(static_cast<unsigned char>(written[at]))) {
        if (wholeDigits >= 11) return refuse("too large (at most 4294967295 Hz)");
        whole = whole * 10 + static_cast<uint64_t>(written[at] - '0');
        if (whole != 0) ++wholeDigits;
        ++at;
    }
    size_t digitsSeen = at;
    uint64_t fraction = 0;
    uint64_t fractionScale = 1;
    if (at < written.size() && written[at] == '.') {
        ++at;
        while (at < written.size() && std::isdigit(static_cast<unsigned char>(written[at]))) {
            // Ten digits are finer than a hertz with any suffix; the rest cannot change the result.
            if (fractionScale < 10000000000ull) {
                fraction = fraction * 10 + static_cast<uint64_t>(written[at] - '0');
                fractionScale *= 10;
            }
            ++digitsSeen;
            ++at;
        }
    }
    if (digitsSeen == 0) return refuse("not a number (write 227.360M, 227.36MHz or 227360000)");
    const std::string_view suffix = Trim(written.substr(at));
    uint64_t multiplier = 0;
    if (suffix.empty() || EqualsIgnoringCase(suffix, "hz"))
        multiplier = 1;
    else if (EqualsIgnoringCase(suffix, "k") || EqualsIgnoringCase(suffix, "khz"))
        multiplier = 1000;
    else if (EqualsIgnoringCase(suffix, "m") || EqualsIgnoringCase(suffix, "mhz"))
        multiplier = 1000000;
    else if (EqualsIgnoringCase(suffix, "g") || EqualsIgnoringCase(suffix, "ghz"))
        multiplier = 1000000000;
    else
        return refuse("unknown unit (use Hz, k, M or G, as in 227.360M)");
    constexpr uint64_t kMost = 4294967295u;
    if (whole > kMost / multiplier) return refuse("too large (at most 4294967295 Hz)");
    // fraction < 10^10 and multiplier <= 10^9: the product fits in 64 bits.
    const uint64_t part = (fraction * multiplier + fractionScale / 2) / fractionScale;
    const uint64_t total = whole * multiplier + part;
    if (total > kMost) return refuse("too large (at most 4294967295 Hz)");
    if (total == 0) return refuse("a frequency must be above 0 Hz");
    *hz = static_cast<uint32_t>(total);
    return true;
}

std::string FormatFrequency(uint32_t hz) {
    const uint32_t khz = static_cast<uint32_t>((uint64_t{hz} + 500) / 1000);
    std::string fraction = std::to_string(khz % 1000);
    fraction.insert(0, 3 - fraction.size(), '0');
    return std::to_string(khz / 1000) + "." + fraction + " MHz";
}

} // namespace radio
