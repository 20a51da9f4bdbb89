// Cuts a stream of back-to-back EDI AF packets (what a TCP client of an
// EDI output receives) into packets and takes the FIC of each. A damaged
// packet (wrong CRC, impossible LEN, malformed items) is skipped and
// counted; bytes that start no packet are skipped until one starts.
#pragma once

#include <memory>

#include "framing/byte_framer.h"

// A framer of such a stream, from its first byte.
std::unique_ptr<ByteFramer> MakeAfStream();
