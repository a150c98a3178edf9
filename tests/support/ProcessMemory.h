#pragma once

// The resident set of this process in kB, read from /proc (cheap enough for a sampling
// thread, and safe from any thread); -1 when it cannot be read.
long residentKilobytes();
