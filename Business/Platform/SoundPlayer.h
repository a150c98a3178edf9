#pragma once

// Plays one sound file without waiting for it to finish; a new player per sound.
class SoundPlayer
{
public:
    virtual ~SoundPlayer() = default;
    // path: a local 8-bit path. A file that cannot be read plays nothing, and nothing is
    // played while a few sounds are playing already.
    virtual void play(const char* path);
};
