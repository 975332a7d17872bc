// Reading any WAV libsndfile understands and writing 32-bit float WAV, channels held apart.
#pragma once

#include <string>
#include <vector>

namespace vantor::lv2
{
struct AudioFile
{
    double sampleRate = 0;
    std::vector<std::vector<float>> channels;

    size_t numFrames() const { return channels.empty() ? 0 : channels.front().size(); }
};

// Both throw std::runtime_error with libsndfile's reason on failure.
AudioFile readAudioFile (const std::string& path);
void writeFloatWav (const std::string& path, const AudioFile& file);
} // namespace vantor::lv2
