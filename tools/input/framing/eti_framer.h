// Finds ETI-NI frames in a byte stream by their frame sync, confirmed by
// the header CRC, and takes the FIC of every frame that passes. Bytes
// before and between frames are skipped; a frame whose sync, header CRC,
// error level, FICF or FL fails is skipped and counted, the lock kept while
// frames follow 6144 bytes apart, and found again by searching when not.
// Memory stays within two frames whatever arrives.
#pragma once

#include <memory>

#include "framing/byte_framer.h"

// A framer of such a stream, from its first byte.
std::unique_ptr<ByteFramer> MakeEtiFramer();
