/*
 * Reads and writes whole audio files through libsndfile. Handles are held in a unique_ptr whose
 * deleter closes them, so each file is closed on return and on a throw. Reading pulls every frame
 * in one call and splits the interleaved samples into per-channel vectors. Writing does the
 * reverse into a 32-bit float WAV.
 */
#include "AudioFile.h"

#include <sndfile.h>

#include <memory>
#include <stdexcept>

namespace vantor::lv2
{
namespace
{
struct CloseFile
{
    void operator() (SNDFILE* file) const { sf_close (file); }
};
using FileHandle = std::unique_ptr<SNDFILE, CloseFile>;

FileHandle open (const std::string& path, int mode, SF_INFO& info)
{
    FileHandle file (sf_open (path.c_str(), mode, &info));
    if (file == nullptr)
        throw std::runtime_error ("cannot open \"" + path + "\": " + sf_strerror (nullptr));
    return file;
}
} // namespace

AudioFile readAudioFile (const std::string& path)
{
    SF_INFO info {};
    const auto file = open (path, SFM_READ, info);

    std::vector<float> interleaved ((size_t) info.frames * (size_t) info.channels);
    // A short read, even by one frame, is an error.
    if (sf_readf_float (file.get(), interleaved.data(), info.frames) != info.frames)
        throw std::runtime_error ("cannot read \"" + path + "\": " + sf_strerror (file.get()));

    AudioFile result;
    result.sampleRate = info.samplerate;
    result.channels.assign ((size_t) info.channels, std::vector<float> ((size_t) info.frames));
    for (size_t frame = 0; frame < (size_t) info.frames; ++frame)
        for (size_t channel = 0; channel < result.channels.size(); ++channel)
            result.channels[channel][frame] = interleaved[frame * result.channels.size() + channel];
    return result;
}

void writeFloatWav (const std::string& path, const AudioFile& audio)
{
    SF_INFO info {};
    // The sample rate is truncated to an int, so 44100.9 becomes 44100.
    info.samplerate = (int) audio.sampleRate;
    info.channels = (int) audio.channels.size();
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    const auto file = open (path, SFM_WRITE, info);

    // The frame count comes from the first channel, so every channel must hold at least that many
    // samples.
    const auto frames = audio.numFrames();
    std::vector<float> interleaved (frames * audio.channels.size());
    for (size_t frame = 0; frame < frames; ++frame)
        for (size_t channel = 0; channel < audio.channels.size(); ++channel)
            interleaved[frame * audio.channels.size() + channel] = audio.channels[channel][frame];

    if (sf_writef_float (file.get(), interleaved.data(), (sf_count_t) frames) != (sf_count_t) frames)
        throw std::runtime_error ("cannot write \"" + path + "\": " + sf_strerror (file.get()));
}
} // namespace vantor::lv2
