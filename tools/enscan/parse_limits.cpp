// A run's limits, as the library's setters take them.
#include "parse_limits.h"

#include <enscan.h>

void ApplyParseLimits(std::optional<uint16_t> count, std::optional<uint16_t> timeoutMs) {
    if (count) {
        uint16_t value = *count;
        ENSCAN_SetFICParseCnt(&value);
    }
    if (timeoutMs) {
        uint16_t value = *timeoutMs;
        ENSCAN_SetFICParseTOut(&value);
    }
}
