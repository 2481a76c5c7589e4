// Arbitrary bytes on an encoded link.
#include "PacketFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return FuzzReceiver(data, size, true); }
