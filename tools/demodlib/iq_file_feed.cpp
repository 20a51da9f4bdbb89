#include "iq_file_feed.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "input_codes.h"

namespace {

constexpr size_t kChunkBytes = 64 * 1024;
// A WAV header with all its chunks before the samples is read ahead up to
// this much; more is no recording of ours.
constexpr size_t kMaxWavHeader = 1024 * 1024;

bool HasWavStart(const std::vector<uint8_t> &bytes) {
    if (bytes.size() < 4) return false;
    return std::memcmp(bytes.data(), "RIFF", 4) == 0 || std::memcmp(bytes.data(), "RF64", 4) == 0;
}

} // namespace

IqFileFeed::IqFileFeed(std::unique_ptr<ByteInput> input, radio::IqFormat format, uint64_t fileSize)
    : input_(std::move(input)), fileSize_(fileSize), converter_(format) {}

size_t IqFileFeed::ReadBytes(uint8_t *buffer, size_t size, bool *failed) {
    *failed = false;
    if (ended_ || size == 0) return 0;
    // A pipe gives what it has: read until the chunk is full or the input ends.
    size_t got = 0;
    while (got < size) {
        const size_t part = input_->Read(buffer + got, size - got, failed);
        if (part == 0) {
            ended_ = true;
            input_->Close(); // the descriptor, or the turn on standard input, goes at once
            break;
        }
        got += part;
    }
    bytesRead_ += got;
    return got;
}

bool IqFileFeed::Begin(int *status, std::string *problem) {
    errno = 0;
    if (!input_->Open()) {
        *status = kInputErrorOpen;
        *problem = errno != 0 ? std::string("cannot be opened: ") + std::strerror(errno) : "cannot be opened";
        return false;
    }
    // The first bytes tell a WAV file from raw samples.
    std::vector<uint8_t> &ahead = pending_;
    ahead.resize(kChunkBytes);
    bool failed = false;
    ahead.resize(ReadBytes(ahead.data(), ahead.size(), &failed));
    if (failed) {
        *status = kInputErrorOpen;
        *problem = "cannot be read";
        return false;
    }
    if (ahead.empty()) {
        *status = kInputErrorEmpty;
        *problem = "the recording is empty";
        return false;
    }
    if (HasWavStart(ahead)) {
        radio::WavInfo info;
        for (;;) {
            std::string reason;
            const radio::WavStatus parsed = radio::ParseWavHeader(ahead.data(), ahead.size(), fileSize_, &info, &reason);
            if (parsed == radio::WavStatus::kOk) break;
            if (parsed == radio::WavStatus::kNotWav) {
                info = radio::WavInfo{};
                break;
            }
            if (parsed == radio::WavStatus::kRefused || ended_ || ahead.size() >= kMaxWavHeader) {
                *status = kInputErrorFormat;
                *problem = parsed == radio::WavStatus::kRefused ? reason : "a WAV header that ends before its samples";
                return false;
            }
            const size_t had = ahead.size();
            ahead.resize(had + kChunkBytes);
            ahead.resize(had + ReadBytes(ahead.data() + had, kChunkBytes, &failed));
        }
        if (info.sampleRate != 0) {
            wav_ = true;
            converter_ = radio::IqConverter(info.format);
            wavNote_ = info.note;
            if (info.dataOffset > ahead.size()) {
                *status = kInputErrorFormat;
                *problem = "a WAV header that ends before its samples";
                return false;
            }
            ahead.erase(ahead.begin(), ahead.begin() + static_cast<ptrdiff_t>(info.dataOffset));
            remaining_ = info.dataBytes;
        }
    }
    bytes_.resize(kChunkBytes);
    *status = kInputOk;
    return true;
}

size_t IqFileFeed::Read(std::complex<float> *out, size_t maxSamples, Status *status, std::string *problem) {
    const size_t sampleBytes = static_cast<size_t>(radio::IqSampleBytes(converter_.format));
    for (;;) {
        if (!pending_.empty()) {
            size_t take = std::min(pending_.size(), maxSamples * sampleBytes - converter_.PendingBytes());
            if (remaining_ != radio::kUnknownSize) take = static_cast<size_t>(std::min<uint64_t>(take, remaining_));
            if (take == 0) { // the WAV data chunk is all read
                pending_.clear();
                ended_ = true;
                continue;
            }
            const size_t samples = converter_.Push(pending_.data(), take, out);
            pending_.erase(pending_.begin(), pending_.begin() + static_cast<ptrdiff_t>(take));
            if (remaining_ != radio::kUnknownSize) remaining_ -= take;
            if (samples > 0) {
                *status = Status::kSamples;
                return samples;
            }
            continue;
        }
        if (ended_ || remaining_ == 0) {
            *status = Status::kEnded;
            return 0;
        }
        bool failed = false;
        const size_t want = std::min(bytes_.size(), maxSamples * sampleBytes);
        const size_t got = ReadBytes(bytes_.data(), want, &failed);
        if (failed) {
            *status = Status::kFailed;
            *problem = "cannot be read";
            return 0;
        }
        pending_.assign(bytes_.begin(), bytes_.begin() + static_cast<ptrdiff_t>(got));
    }
}

std::string IqFileFeed::Notes() const {
    std::string notes = wavNote_;
    if (ended_ && converter_.PendingBytes() > 0) {
        if (!notes.empty()) notes += "; ";
        const int cut = converter_.PendingBytes();
        notes += cut == 1 ? std::string("the last byte (an incomplete sample) was left out")
                          : "the last " + std::to_string(cut) + " bytes (an incomplete sample) were left out";
    }
    return notes;
}
