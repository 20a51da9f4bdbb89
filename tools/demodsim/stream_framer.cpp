/*
 * Collects bytes in unit_ until it is full, then lets CompleteUnit interpret it, so a unit split
 * over several Feed calls still comes out whole. The first full unit only settles the format and
 * sets the size of those that follow. A unit that CompleteUnit refuses stops the stream for good
 * through failed_.
 */
#include "stream_framer.h"

#include <algorithm>

#include "demodsim.h"
#include "eti_frame.h"

namespace {
constexpr uint32_t kFicStreamFibsPerFrame = 3; // as mode I: 3 FIBs per 24 ms
}

// Until the format is known the unit is the four bytes that decide it.
StreamFramer::StreamFramer() : unit_(kEtiSyncBytes) {}

bool StreamFramer::Feed(const uint8_t *bytes, size_t count, std::vector<uint8_t> *fibs) {
    while (count > 0 && !failed_) {
        const size_t take = std::min(count, BytesToUnitEnd());
        std::copy(bytes, bytes + take, unit_.begin() + static_cast<ptrdiff_t>(filled_));
        filled_ += take;
        bytes += take;
        count -= take;
        if (filled_ == unit_.size() && !CompleteUnit(fibs)) failed_ = true;
    }
    return !failed_;
}

bool StreamFramer::CompleteUnit(std::vector<uint8_t> *fibs) {
    if (format_ == DEMODSIM_FORMAT_NONE) {
        // The deciding bytes become the start of the first unit proper.
        const bool eti = HasEtiFrameSync(unit_.data());
        format_ = eti ? DEMODSIM_FORMAT_ETI : DEMODSIM_FORMAT_FIC;
        if (!eti) fibsPerFrame_ = kFicStreamFibsPerFrame;
        // filled_ is not reset here: the four bytes stay at the front of the enlarged buffer, so a
        // 32-byte FIB needs 28 more.
        unit_.resize(eti ? kEtiFrameSize : kFibSize);
        return true;
    }
    filled_ = 0;
    if (format_ == DEMODSIM_FORMAT_FIC) {
        fibs->insert(fibs->end(), unit_.begin(), unit_.end());
        return true;
    }
    EtiFrameHeader header;
    if (!ReadEtiFrameHeader(unit_.data(), &header) || !header.ficPresent) return false;
    if (transmissionMode_ == 0) {
        transmissionMode_ = header.transmissionMode;
        fibsPerFrame_ = static_cast<uint32_t>(header.ficSize / kFibSize);
    } else if (header.transmissionMode != transmissionMode_) {
        // Returns before the insert, so FIBs of earlier frames stay in *fibs and none of this
        // frame's are added.
        return false;
    }
    const auto fic = unit_.begin() + static_cast<ptrdiff_t>(header.ficOffset);
    fibs->insert(fibs->end(), fic, fic + static_cast<ptrdiff_t>(header.ficSize));
    return true;
}
