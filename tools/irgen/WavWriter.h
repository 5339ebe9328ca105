#pragma once

#include <string>
#include <vector>

/** Writes a stereo 24-bit PCM WAV file. Samples outside -1..1 are clipped. Returns false when
    the file cannot be written. */
bool writeStereoWav24 (const std::string& path,
                       const std::vector<double>& left,
                       const std::vector<double>& right,
                       int sampleRate);

/** The value a sample takes once stored as 24-bit PCM, as a fraction of full scale. */
double quantiseTo24Bit (double sample);
