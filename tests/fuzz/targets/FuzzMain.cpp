// The entry points of one libFuzzer target: VANTORELL_FUZZ_PROPERTY names its property.

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzz::VANTORELL_FUZZ_PROPERTY(data, size);
    return 0;
}
