// CRC-16/CCITT as DAB and EDI use it: polynomial 0x1021, register preset
// 0xFFFF, result inverted. The FIB CRC (EN 300 401 clause 5.2.1), the ETI
// header CRC (EN 300 799 clause 5.3) and the AF and PF header CRCs
// (ETSI TS 102 821 clauses 6.1 and 7.2) are all this one.
#pragma once

#include <cstddef>
#include <cstdint>

// The CRC over bytes[0..size), already inverted: compare it with the
// big-endian value stored after the bytes.
uint16_t Crc16Ccitt(const uint8_t *bytes, size_t size);

// True when the two bytes after bytes[0..size) hold its CRC.
bool Crc16Follows(const uint8_t *bytes, size_t size);
