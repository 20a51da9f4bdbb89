// An IQ recording as a feed of samples: a file or standard input of raw
// interleaved samples (u8 as rtl_sdr writes them, s8, s16, f32) or a
// two-channel WAV file, whose header tells the format and is checked for
// the sample rate. Read as a stream in chunks, whatever its length.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "radio/iq_format.h"
#include "sample_feed.h"
#include "transport/byte_stream.h"

class IqFileFeed : public SampleFeed {
public:
    // input: a file, FIFO or standard input, opened by Begin; format: the
    // raw format, used unless the input is WAV (told by its header);
    // fileSize: the length of a regular file (a WAV header's length is
    // checked against it), else radio::kUnknownSize.
    IqFileFeed(std::unique_ptr<ByteInput> input, radio::IqFormat format, uint64_t fileSize);

    bool Begin(int *status, std::string *problem) override;
    void Interrupt() override { input_->Unblock(); }
    size_t Read(std::complex<float> *out, size_t maxSamples, Status *status, std::string *problem) override;
    uint64_t BytesRead() const override { return bytesRead_; }
    std::string Notes() const override;

    bool IsWav() const { return wav_; }
    radio::IqFormat Format() const override { return converter_.format; }

private:
    // Reads up to size bytes; 0 at the end or on an error (*failed).
    size_t ReadBytes(uint8_t *buffer, size_t size, bool *failed);

    std::unique_ptr<ByteInput> input_;
    uint64_t fileSize_;
    bool wav_ = false;
    std::string wavNote_;
    uint64_t remaining_ = radio::kUnknownSize; // bytes of samples still to read (WAV data chunk)
    uint64_t bytesRead_ = 0;
    bool ended_ = false;
    radio::IqConverter converter_;
    std::vector<uint8_t> bytes_;   // one chunk
    std::vector<uint8_t> pending_; // header bytes read ahead, samples still to convert
};
