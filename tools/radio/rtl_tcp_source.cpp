// The rtl_tcp client as a sample source, and the tuning options it takes.
#include "radio/rtl_tcp_source.h"

#include <algorithm>
#include <cctype>
#include <chrono>

namespace radio {
namespace {

// At two bytes a sample this is 32768 samples, and 32768 / 2048000 is 16 ms. It is also the size
// of buffer_, and so the upper limit of a single receive.
constexpr size_t kChunkBytes = 65536; // one read from the socket: 16 ms of samples

// The casts to unsigned char are required: isspace is undefined for negative char values. The
// result is a view into the caller's text and lives no longer than that text.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

// Empty text is refused and only ASCII 0 to 9 count, so callers can use c - '0' without another
// check.
bool Digits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool ParsePort(std::string_view text, uint16_t *port) {
    // Five digits at most keep the sum at or below 99999, so it cannot overflow before the range
    // check. Leading zeros pass: "00080" is port 80.
    if (!Digits(text) || text.size() > 5) return false;
    unsigned value = 0;
    for (char c : text) value = value * 10 + static_cast<unsigned>(c - '0');
    if (value == 0 || value > 65535) return false;
    *port = static_cast<uint16_t>(value);
    return true;
}

// A deadline already passed gives 0 instead of a negative count that would wrap to a huge wait.
// Parts of a millisecond are cut off, so the last fraction counts as expired too.
uint32_t MillisecondsLeft(std::chrono::steady_clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    return left > 0 ? static_cast<uint32_t>(left) : 0;
}

} // namespace

// The settings are changed only when the text is accepted. Both autoGain and gainTenthsDb are set
// then, so a later call fully replaces an earlier one.
bool ParseGain(std::string_view text, TunerSettings *settings, std::string *problem) {
    const std::string_view written = Trim(text);
    std::string lower(written);
    for (char &c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "auto") {
        settings->autoGain = true;
        settings->gainTenthsDb = 0;
        return true;
    }
    std::string_view number = written;
    const bool negative = !number.empty() && number.front() == '-';
    // Just one sign is removed; in "+-5" the second one stays and fails the digit test.
    if (!number.empty() && (number.front() == '-' || number.front() == '+')) number.remove_prefix(1);
    const size_t dot = number.find('.');
    // Without a dot, find gives npos and substr takes the whole text.
    const std::string_view whole = number.substr(0, dot);
    const std::string_view fraction = dot == std::string_view::npos ? std::string_view{} : number.substr(dot + 1);
    // Digits are needed on at least one side of the dot: "5." and ".5" pass, "." and the empty
    // text do not. Four whole digits at most keep the arithmetic below far from overflow, while
    // the fraction may have any length.
    const bool wellFormed = (Digits(whole) || (whole.empty() && Digits(fraction))) &&
                            (dot == std::string_view::npos || fraction.empty() || Digits(fraction)) &&
                            whole.size() <= 4;
    if (!wellFormed) {
        *problem = "cannot use the gain '" + std::string(written) + "': give auto or a gain in dB such as 49.6";
        return false;
    }
    // In hundredths, rounded to tenths.
    int hundredths = 0;
    for (char c : whole) hundredths = hundredths * 10 + (c - '0');
    hundredths *= 100;
    // Digits after the second are ignored. "49.6" gives 4900 + 60 = 4960 and then 496 tenths;
    // "0.25" gives 25 and then 3 tenths; "0.249" gives 24 and then 2.
    if (fraction.size() >= 1) hundredths += (fraction[0] - '0') * 10;
    if (fraction.size() >= 2) hundredths += fraction[1] - '0';
    int tenths = (hundredths + 5) / 10;
    // The sign is applied after rounding, so halves round away from zero on both sides: "-1.25"
    // becomes -13 tenths.
    if (negative) tenths = -tenths;
    if (tenths < -100 || tenths > 1000) {
        *problem = "cannot use the gain '" + std::string(written) + "': a tuner gain lies within -10 and 100 dB";
        return false;
    }
    settings->autoGain = false;
    settings->gainTenthsDb = tenths;
    return true;
}

bool ParsePpm(std::string_view text, int *ppm, std::string *problem) {
    const std::string_view written = Trim(text);
    std::string_view number = written;
    const bool negative = !number.empty() && number.front() == '-';
    if (!number.empty() && (number.front() == '-' || number.front() == '+')) number.remove_prefix(1);
    // Six digits always fit an int, so the sum is safe to form before its range is checked.
    if (!Digits(number) || number.size() > 6) {
        *problem = "cannot use the correction '" + std::string(written) + "': give a whole number of ppm such as -12";
        return false;
    }
    int value = 0;
    for (char c : number) value = value * 10 + (c - '0');
    // The limit is tested on the magnitude, before the sign is put back, so one comparison covers
    // both ends.
    if (value > 1000) {
        *problem = "cannot use the correction '" + std::string(written) + "': it lies within -1000 and 1000 ppm";
        return false;
    }
    *ppm = negative ? -value : value;
    return true;
}

// A text shorter than ten characters yields a shorter substr, which simply compares unequal. The
// comparison is case-sensitive.
bool IsRtlTcpAddress(std::string_view text) { return text.substr(0, 10) == "rtl_tcp://"; }

// Fills a local address and copies it out only once everything has passed, so *address is
// untouched on refusal. A port left out keeps the 1234 that RtlTcpAddress starts with.
bool ParseRtlTcpAddress(std::string_view text, RtlTcpAddress *address, std::string *problem) {
    const std::string written(text);
    const auto refuse = [&] {
        *problem = "cannot use '" + written + "': expected rtl_tcp://HOST:PORT (PORT 1-65535, 1234 when left out)";
        return false;
    };
    if (!IsRtlTcpAddress(text)) return refuse();
    std::string_view rest = text.substr(10);
    RtlTcpAddress parsed;
    std::string_view portText;
    // Tells a port left out, which is fine, from an empty one: "host:" sets this with no digits
    // and is refused by ParsePort.
    bool havePort = false;
    if (!rest.empty() && rest.front() == '[') {
        const size_t close = rest.find(']');
        // A close of 1 is "[]", a host with nothing in it. For "[::1]:1234" close is 4, the host
        // is "::1" and ":1234" remains.
        if (close == std::string_view::npos || close == 1) return refuse();
        parsed.host = std::string(rest.substr(1, close - 1));
        const std::string_view after = rest.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return refuse();
            portText = after.substr(1);
            havePort = true;
        }
    } else {
        const size_t colon = rest.rfind(':');
        if (colon != std::string_view::npos) {
            portText = rest.substr(colon + 1);
            havePort = true;
            rest = rest.substr(0, colon);
        }
        // For a bare "::1" the last colon splits off "1" as a port and leaves ":" here, which is
        // refused rather than misread.
        if (rest.find(':') != std::string_view::npos) return refuse(); // an IPv6 address needs brackets
        parsed.host = std::string(rest);
    }
    // A slash in the host means a path or a trailing "/" was given. After a port the slash fails
    // the digit test instead.
    if (parsed.host.empty() || parsed.host.find('/') != std::string::npos) return refuse();
    if (havePort && !ParsePort(portText, &parsed.port)) return refuse();
    *address = parsed;
    return true;
}

bool RtlTcpSource::Open(const RtlTcpAddress &address, const TunerSettings &settings, const Options &options,
                        std::string *problem) {
    Close();
    // Stored before anything is sent, because Send takes its timeout from options_.
    options_ = options;
    settings_ = settings;
    // Set before connecting so that the failure messages below can use it. Brackets are put back
    // around a host with colons, giving the form ParseRtlTcpAddress accepts.
    name_ = "rtl_tcp://" + (address.host.find(':') != std::string::npos ? "[" + address.host + "]" : address.host) +
            ":" + std::to_string(address.port);
    buffer_.assign(kChunkBytes, 0);
    // Taken before the connection is made, so the greeting gets only the time that connecting left
    // over.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.connectTimeoutMs);
    std::string why;
    if (!client_.ConnectTcp(address.host, address.port, options.connectTimeoutMs, &why, options.receiveBuffer)) {
        *problem = why;
        return false;
    }
    // The greeting: exactly its 12 bytes, so that no sample is read with it.
    uint8_t greeting[rtl_tcp::kGreetingSize];
    size_t have = 0;
    // TCP may deliver the 12 bytes in pieces, so they are collected until complete, each wait
    // limited by the same deadline.
    while (have < sizeof greeting) {
        const uint32_t left = MillisecondsLeft(deadline);
        const NetSocket::Wait wait = left == 0 ? NetSocket::Wait::kTimeout : client_.WaitReadable(left);
        if (wait == NetSocket::Wait::kTimeout) {
            *problem = name_ + " sent no rtl_tcp greeting within " + std::to_string(options.connectTimeoutMs) +
                       " ms (" + std::to_string(have) + " of its 12 bytes)";
            Close();
            return false;
        }
        const long got = wait == NetSocket::Wait::kData ? client_.Receive(greeting + have, sizeof greeting - have, &why)
                                                       : -1;
        if (got == NetSocket::kNothingYet) continue;
        if (got <= 0) {
            *problem = name_ + (got == 0 ? " closed the connection" : " failed (" + why + ")") +
                       " before its rtl_tcp greeting (" + std::to_string(have) + " of its 12 bytes)";
            Close();
            return false;
        }
        have += static_cast<size_t>(got);
        if (have >= 4 && !std::equal(greeting, greeting + 4, "RTL0")) break; // told at once, without waiting for the rest
    }
    // The loop ends with all 12 bytes or with at least 4 that start wrongly, so the refusal met
    // here is the one about the first bytes.
    if (!rtl_tcp::ParseGreeting(greeting, have, &greeting_, &why)) {
        *problem = name_ + " is " + why;
        Close();
        return false;
    }
    // The order rtl_tcp clients use: rate and correction before the frequency, then the gain.
    if (!Send(rtl_tcp::SetSampleRate(settings.sampleRate), problem) ||
        !Send(rtl_tcp::SetFrequencyCorrection(settings.ppm), problem) ||
        (settings.frequencyHz != 0 && !Send(rtl_tcp::SetFrequency(settings.frequencyHz), problem)) ||
        !Send(rtl_tcp::SetGainMode(!settings.autoGain), problem) ||
        (!settings.autoGain && !Send(rtl_tcp::SetGain(settings.gainTenthsDb), problem)) ||
        !Send(rtl_tcp::SetAgc(settings.rtlAgc), problem)) {
        // The chain stops at the first command that cannot be sent, with *problem already filled
        // by Send. A frequency of 0 is not sent at all, and a gain only follows once manual mode
        // has been set.
        Close();
        return false;
    }
    // Widened to 64 bits before multiplying, and doubled last so that the count covers whole I/Q
    // pairs: 2048000 * 200 / 1000 * 2 = 819200 bytes.
    dropBytes_ = uint64_t{settings.sampleRate} * options.settleMs / 1000 * 2;
    samplesSinceTune_ = 0;
    return true;
}

bool RtlTcpSource::Send(const rtl_tcp::CommandBytes &command, std::string *problem) {
    std::string why;
    if (client_.SendAll(command.data(), command.size(), options_.readTimeoutMs, &why)) return true;
    *problem = "cannot send a command to " + name_ + ": " + why;
    return false;
}

bool RtlTcpSource::Tune(uint32_t hz, std::string *problem) {
    if (!IsOpen()) {
        *problem = name_ + " is not connected";
        return false;
    }
    // When the command cannot be sent, the recorded frequency and the drop count stay as they
    // were.
    if (!Send(rtl_tcp::SetFrequency(hz), problem)) return false;
    settings_.frequencyHz = hz;
    // What follows the command is the old frequency's tail, then the tuner settling.
    dropBytes_ = uint64_t{settings_.sampleRate} * options_.settleMs / 1000 * 2;
    if (converter_.PendingBytes() != 0) { // the Q of that I is dropped too: the next byte kept is an I
        converter_ = IqConverter(IqFormat::kU8);
        ++dropBytes_;
    }
    samplesSinceTune_ = 0;
    return true;
}

std::string SecondsOfSamples(uint64_t samples, uint32_t sampleRate) {
    // Works in whole tenths and cuts off the rest: 3072000 samples at 2048000 a second give 15 and
    // so "1.5 s". Replacing a rate of 0 also avoids a division by zero.
    const uint64_t tenths = samples * 10 / (sampleRate == 0 ? kDabSampleRate : sampleRate);
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s";
}

// Size must not exceed buffer_, which Read ensures. A return above 0 leaves *status for Read to
// set; a return of 0 comes with both *status and *problem filled in.
size_t RtlTcpSource::ReceiveSome(size_t size, Status *status, std::string *problem) {
    if (!IsOpen()) {
        *status = Status::kFailed;
        *problem = name_ + " is not connected";
        return 0;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options_.readTimeoutMs);
    for (;;) {
        const uint32_t left = MillisecondsLeft(deadline);
        const NetSocket::Wait wait = left == 0 ? NetSocket::Wait::kTimeout : client_.WaitReadable(left);
        // A stall leaves ended_ false, so the source still counts as open and a later Read can
        // wait again.
        if (wait == NetSocket::Wait::kTimeout) {
            *status = Status::kStalled;
            *problem = name_ + " sent no samples for " + std::to_string(options_.readTimeoutMs) + " ms (after " +
                       Seconds(bytesReceived_ / 2) + " of samples)";
            return 0;
        }
        // Used when the wait reports neither data nor a timeout: Receive is then not called and
        // cannot give a reason of its own.
        std::string why = "cannot wait for it";
        const long got = wait == NetSocket::Wait::kData ? client_.Receive(buffer_.data(), size, &why) : -1;
        if (got == NetSocket::kNothingYet) continue;
        if (got == 0) {
            *status = Status::kEnded;
            *problem = name_ + " closed the connection after " + Seconds(bytesReceived_ / 2) + " of samples";
            ended_ = true; // the handle stays until Close, so that Interrupt never meets a reused one
            return 0;
        }
        if (got < 0) {
            *status = Status::kFailed;
            *problem = name_ + " failed after " + Seconds(bytesReceived_ / 2) + " of samples: " + why;
            ended_ = true;
            return 0;
        }
        bytesReceived_ += static_cast<uint64_t>(got);
        return static_cast<size_t>(got);
    }
}

size_t RtlTcpSource::Read(std::complex<float> *out, size_t maxSamples, Status *status, std::string *problem) {
    // Dropped bytes never reach the converter. The remainder lives in dropBytes_, so if a stall
    // interrupts the drop, the next Read carries on with it before it hands out samples.
    while (dropBytes_ > 0) {
        const size_t got = ReceiveSome(static_cast<size_t>(std::min<uint64_t>(dropBytes_, buffer_.size())), status,
                                       problem);
        if (got == 0) return 0;
        dropBytes_ -= got;
        bytesDropped_ += got;
    }
    if (maxSamples == 0) {
        *status = Status::kSamples;
        return 0;
    }
    // Room for the I in waiting and whole pairs.
    const size_t want = std::min(buffer_.size(), maxSamples * 2 - static_cast<size_t>(converter_.PendingBytes()));
    const size_t got = ReceiveSome(want, status, problem);
    if (got == 0) return 0;
    const size_t produced = converter_.Push(buffer_.data(), got, out);
    samplesSinceTune_ += produced;
    samplesDelivered_ += produced;
    *status = Status::kSamples;
    if (produced == 0) return Read(out, maxSamples, status, problem); // one byte alone: wait for its pair
    return produced;
}

// The new converter discards a held I, which must not be paired with the first byte of another
// connection. The name, the settings and the running totals are left alone, so they can still be
// read afterwards.
void RtlTcpSource::Close() {
    client_.Close();
    ended_ = false;
    converter_ = IqConverter(IqFormat::kU8);
    dropBytes_ = 0;
}

} // namespace radio
