// A stand-in for librtlsdr with one dongle, for the dongle source's tests:
// its asynchronous reading delivers the blocks a test planned (a known byte
// pattern, counted from the first byte of the stream), then either waits
// until it is cancelled (a dongle that stalls) or returns an error (one that
// went away). As librtlsdr does, a cancel that comes while nothing is being
// read is refused and not kept; a test may hold the reading's set-up until
// one has been refused, to meet that case every time.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#if defined(_WIN32)
#define FAKE_RTLSDR_EXPORT extern "C" __declspec(dllexport)
#else
#define FAKE_RTLSDR_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

struct Dongle {
    std::mutex mutex;
    std::condition_variable changed;
    uint32_t blocks = 0; // planned before the stall or the error
    int endWith = 0;     // 0: stall until cancelled; else what the reading returns
    bool holdForRefusal = false; // the set-up waits for a refused cancel
    bool reading = false;
    bool cancelled = false;
    uint32_t entered = 0;  // readings begun
    uint32_t cancels = 0;  // accepted
    uint32_t refused = 0;  // while nothing was read
    uint32_t frequency = 0;
};

Dongle &TheDongle() {
    static Dongle dongle;
    return dongle;
}

} // namespace

// The byte at offset i of the stream.
FAKE_RTLSDR_EXPORT uint8_t fake_rtlsdr_byte(uint64_t i) { return static_cast<uint8_t>(i ^ (i >> 8) ^ (i >> 16)); }

FAKE_RTLSDR_EXPORT void fake_rtlsdr_plan(uint32_t blocks, int endWith) {
    Dongle &d = TheDongle();
    std::lock_guard<std::mutex> lock(d.mutex);
    d.blocks = blocks;
    d.endWith = endWith;
    d.cancels = d.refused = d.entered = 0;
    d.holdForRefusal = false;
}

FAKE_RTLSDR_EXPORT void fake_rtlsdr_hold_until_a_cancel_is_refused(void) {
    Dongle &d = TheDongle();
    std::lock_guard<std::mutex> lock(d.mutex);
    d.holdForRefusal = true;
}

uint32_t Counted(uint32_t Dongle::*field) {
    Dongle &d = TheDongle();
    std::lock_guard<std::mutex> lock(d.mutex);
    return d.*field;
}

FAKE_RTLSDR_EXPORT uint32_t fake_rtlsdr_entered(void) { return Counted(&Dongle::entered); }
FAKE_RTLSDR_EXPORT uint32_t fake_rtlsdr_refused(void) { return Counted(&Dongle::refused); }
FAKE_RTLSDR_EXPORT uint32_t fake_rtlsdr_cancels(void) { return Counted(&Dongle::cancels); }
FAKE_RTLSDR_EXPORT uint32_t fake_rtlsdr_frequency(void) { return Counted(&Dongle::frequency); }

FAKE_RTLSDR_EXPORT uint32_t rtlsdr_get_device_count(void) { return 1; }

FAKE_RTLSDR_EXPORT int rtlsdr_open(void **device, uint32_t index) {
    if (index != 0) return -1;
    *device = &TheDongle();
    return 0;
}

FAKE_RTLSDR_EXPORT int rtlsdr_close(void *) { return 0; }
FAKE_RTLSDR_EXPORT int rtlsdr_set_sample_rate(void *, uint32_t) { return 0; }
FAKE_RTLSDR_EXPORT int rtlsdr_set_freq_correction(void *, int) { return 0; }
FAKE_RTLSDR_EXPORT int rtlsdr_set_tuner_gain_mode(void *, int) { return 0; }
FAKE_RTLSDR_EXPORT int rtlsdr_set_tuner_gain(void *, int) { return 0; }
FAKE_RTLSDR_EXPORT int rtlsdr_reset_buffer(void *) { return 0; }

FAKE_RTLSDR_EXPORT int rtlsdr_set_center_freq(void *device, uint32_t hz) {
    Dongle &d = *static_cast<Dongle *>(device);
    std::lock_guard<std::mutex> lock(d.mutex);
    d.frequency = hz;
    return 0;
}

using BlockCallback = void (*)(unsigned char *bytes, uint32_t size, void *context);

FAKE_RTLSDR_EXPORT int rtlsdr_read_async(void *device, BlockCallback callback, void *context, uint32_t,
                                         uint32_t bufferBytes) {
    Dongle &d = *static_cast<Dongle *>(device);
    std::unique_lock<std::mutex> lock(d.mutex);
    ++d.entered;
    // librtlsdr sets up its transfers before a cancel is taken.
    if (d.holdForRefusal) d.changed.wait(lock, [&d] { return d.refused > 0; });
    d.reading = true;
    d.cancelled = false;
    std::vector<unsigned char> block(bufferBytes);
    uint64_t offset = 0;
    for (uint32_t b = 0; b < d.blocks && !d.cancelled; ++b) {
        for (unsigned char &byte : block) byte = fake_rtlsdr_byte(offset++);
        lock.unlock();
        callback(block.data(), bufferBytes, context);
        lock.lock();
    }
    if (d.endWith != 0 && !d.cancelled) {
        d.reading = false;
        return d.endWith;
    }
    d.changed.wait(lock, [&d] { return d.cancelled; });
    d.reading = false;
    return 0;
}

FAKE_RTLSDR_EXPORT int rtlsdr_cancel_async(void *device) {
    Dongle &d = *static_cast<Dongle *>(device);
    std::lock_guard<std::mutex> lock(d.mutex);
    if (!d.reading) {
        ++d.refused;
        d.changed.notify_all();
        return -2;
    }
    d.cancelled = true;
    ++d.cancels;
    d.changed.notify_all();
    return 0;
}
