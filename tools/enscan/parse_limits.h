// Hands a run's --count and --timeout to the library (after it was
// initialised: initialising puts the library's defaults back).
#pragma once

#include <cstdint>
#include <optional>

// Only what was given; without it the library's default holds.
void ApplyParseLimits(std::optional<uint16_t> count, std::optional<uint16_t> timeoutMs);
