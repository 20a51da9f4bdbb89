// When each delivery may be made: at the broadcast's own rate, in bursts
// as fast as the library's ring can safely take them, or at once (flood).
#pragma once

#include <chrono>
#include <cstdint>

class DeliveryPacer {
public:
    using Clock = std::chrono::steady_clock;

    void Reset(int pace, uint32_t fibsPerFrame, Clock::time_point now);
    // The earliest time a delivery of the given number of FIBs may be made.
    Clock::time_point NextSlot(uint32_t fibs) const;
    // Records a delivery, with the time the callback returned from it.
    void Commit(uint32_t fibs, Clock::time_point deliveredAt);
    // Fast pace: the library's ring is known to be empty (a metered player
    // that held until a new run was allowed its FIBs): the next burst may
    // fill it, and the one after keeps its distance in proportion.
    void RingEmptied(Clock::time_point now);

private:
    bool JoinsCurrentBurst(uint32_t fibs) const;

    int pace_ = 0;
    uint32_t fibsPerFrame_ = 3;
    // Realtime: deliveries are placed against an absolute start, so timer
    // lateness does not accumulate.
    Clock::time_point base_{};
    uint64_t fibsSinceBase_ = 0;
    // Fast: the FIBs of the burst under way, and when the next may begin:
    // 68 ms after the last delivery of this one.
    bool inBurst_ = false;
    uint32_t burstFibs_ = 0;
    uint32_t burstLimit_ = 0; // FIBs the burst under way may take
    Clock::time_point nextBurst_{};
};
