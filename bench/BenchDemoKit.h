#pragma once

#include "processor/PluginProcessor.h"

#include <juce_core/juce_core.h>

#include <malloc.h>

/** The demo kit (scripts/demo-kit puts it into the user's samples folder) for the benchmarks that
    measure real samples. Its place is looked up once, at start-up, before any benchmark points the
    documents folder at a temporary one; benchmarks that create processors then point their own
    settings at its folder. */
namespace BenchDemoKit
{
/** The demo kit's pack, or a file that does not exist when the kit is not installed. */
inline const juce::File& packFile()
{
    static const juce::File file = PluginProcessor::getSamplesFolder().getChildFile ("samples.qpak");
    return file;
}

inline bool isInstalled()
{
    return packFile().existsAsFile();
}

/** Bytes of heap in use (small blocks and mapped chunks): a difference of two readings is what
    was allocated in between and still held, whatever memory earlier benchmarks left to reuse. */
inline double heapInUseMegabytes()
{
    const auto info = mallinfo2();
    return (double) (info.uordblks + info.hblkhd) / 1048576.0;
}
} // namespace BenchDemoKit
