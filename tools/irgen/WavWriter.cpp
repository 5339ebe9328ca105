/*
 * Turns floating-point samples into a stereo 24-bit little-endian PCM WAV image built in memory,
 * then writes it to disk in one call. toPcm24 does the clipping and rounding for both the file
 * writer and quantiseTo24Bit, so a value quantised ahead of time matches what the file stores.
 */
#include "WavWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>

namespace
{
constexpr double fullScale24 = 8388608.0; // 2^23

// Clamps to -1..1, scales by 2^23 and rounds; the second clamp stops +1.0, which scales to
// 8388608, at 8388607, while -1.0 keeps -8388608.
std::int32_t toPcm24 (double sample)
{
    const auto scaled = std::round (std::clamp (sample, -1.0, 1.0) * fullScale24);
    return static_cast<std::int32_t> (std::clamp (scaled, -fullScale24, fullScale24 - 1.0));
}

void put32 (std::vector<char>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back (static_cast<char> ((v >> (8 * i)) & 0xff));
}

void put16 (std::vector<char>& out, std::uint16_t v)
{
    out.push_back (static_cast<char> (v & 0xff));
    out.push_back (static_cast<char> ((v >> 8) & 0xff));
}

void putText (std::vector<char>& out, const char* fourCC)
{
    out.insert (out.end(), fourCC, fourCC + 4);
}
} // namespace

// Example: 0.5 is stored as 4194304 and comes back as exactly 0.5, while 1.0 comes back as
// 8388607/8388608.
double quantiseTo24Bit (double sample)
{
    return static_cast<double> (toPcm24 (sample)) / fullScale24;
}

bool writeStereoWav24 (const std::string& path,
                       const std::vector<double>& left,
                       const std::vector<double>& right,
                       int sampleRate)
{
    // Only frames present in both channels are written; the longer channel's extra samples are
    // dropped.
    const auto frames = static_cast<std::uint32_t> (std::min (left.size(), right.size()));
    const std::uint32_t channels = 2, bytesPerSample = 3;
    const auto dataBytes = frames * channels * bytesPerSample;

    std::vector<char> out;
    out.reserve (44 + dataBytes);
    putText (out, "RIFF");
    // The RIFF size counts everything after this field, which is 36 header bytes plus the sample
    // data, for a 44-byte header in total.
    put32 (out, 36 + dataBytes);
    putText (out, "WAVE");
    putText (out, "fmt ");
    put32 (out, 16);
    put16 (out, 1); // PCM
    put16 (out, static_cast<std::uint16_t> (channels));
    put32 (out, static_cast<std::uint32_t> (sampleRate));
    // Byte rate and block align: a frame is 6 bytes, so at 48000 Hz that is 288000 bytes per
    // second.
    put32 (out, static_cast<std::uint32_t> (sampleRate) * channels * bytesPerSample);
    put16 (out, static_cast<std::uint16_t> (channels * bytesPerSample));
    put16 (out, 24);
    putText (out, "data");
    put32 (out, dataBytes);

    for (std::uint32_t i = 0; i < frames; ++i)
    {
        for (auto sample : { left[i], right[i] })
        {
            // The cast to unsigned keeps the two's complement bits, so the three low bytes hold a
            // negative sample correctly.
            const auto v = static_cast<std::uint32_t> (toPcm24 (sample));
            out.push_back (static_cast<char> (v & 0xff));
            out.push_back (static_cast<char> ((v >> 8) & 0xff));
            out.push_back (static_cast<char> ((v >> 16) & 0xff));
        }
    }

    // Opening or writing leaves the stream in a failed state when it goes wrong, and that state is
    // what is returned.
    std::ofstream file (path, std::ios::binary | std::ios::trunc);
    file.write (out.data(), static_cast<std::streamsize> (out.size()));
    return static_cast<bool> (file);
}
