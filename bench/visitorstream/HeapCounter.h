#pragma once

// Counts the bytes the process holds from malloc, to the byte: the resident set alone hides
// what is allocated into memory that an earlier part of the run freed but kept (the sign-in,
// the stand-in building its reply), so a path that allocates a lot can look like it took
// nothing. Every allocation of the process is counted, on every thread.
namespace HeapCounter {

// Bytes in use now.
long long live();

// Starts a new window: its peak is the bytes in use now.
void resetPeak();

// The most bytes in use since the window started.
long long peak();

// Leaves the calling thread's allocations out (the proxy's, which holds a whole reply and
// frees it while the client reads: counted, its frees would hide the client's allocations).
// (Not in a sanitizer build, where nothing is counted.)
void ignoreThisThread();

} // namespace HeapCounter
