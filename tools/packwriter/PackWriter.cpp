/*
 * Builds sample pack files by gathering WAV and FLAC files from a folder into entries, checking
 * them against the rules the instrument needs, and writing one pack or several parts. A pack is a
 * fixed header, then a table of names and per-entry fields with each entry's data offset, then
 * every entry's 16-bit interleaved PCM in table order. streamEntry feeds PCM from memory or from
 * an audio file chunk by chunk into a sink, which writePackFile uses to encode each sample and
 * optionally XOR its bytes. write validates everything first, splits by data size when parts are
 * asked for, writes each file through a temporary file, then deletes stale parts.
 */
#include "PackWriter.h"

#include "samples/SamplePackReader.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>

namespace
{
// Frames read from an audio file per pass; the int and int16 buffers in streamEntry are sized as
// this times the channel count.
constexpr int chunkFrames = 8192;

juce::String describe (const PackWriter::Entry& entry)
{
    return "\"" + entry.name + "\"";
}

/** Rounds a left-justified 32-bit integer sample to 16 bits; 16-bit sources come out exact. */
int16_t toInt16 (int leftJustified)
{
    // Adding half of 2^16 before the arithmetic shift rounds to nearest: a 16-bit source value
    // 1000 arrives as 65536000 and returns exactly 1000. The 64-bit math keeps INT_MAX + 0x8000
    // from overflowing; it gives 32768, which the clamp turns into 32767.
    const auto rounded = ((int64_t) leftJustified + 0x8000) >> 16;
    return (int16_t) std::clamp<int64_t> (rounded, -32768, 32767);
}

int16_t toInt16 (float value)
{
    // 1.0 maps to 32767 and -1.0 to -32767; only values below about -1.00003 reach -32768 through
    // the clamp.
    const auto scaled = std::round ((double) value * 32767.0);
    return (int16_t) std::clamp (scaled, -32768.0, 32767.0);
}

/** Streams one entry's PCM as 16-bit interleaved chunks into `write`. */
template <typename Sink>
bool streamEntry (const PackWriter::Entry& entry, juce::AudioFormatManager& formats, Sink&& write,
                  juce::String& error)
{
    // Returns false with error set when the entry's data is inconsistent or unreadable; a false
    // from the sink is passed straight back.
    const int channels = entry.numChannels;
    std::vector<int16_t> interleaved ((size_t) chunkFrames * (size_t) channels);

    // An entry without an audio file is written from its in-memory samples in a single sink call,
    // once the count matches frames times channels; for example, 100 frames of 6 channels need 600
    // samples.
    if (entry.audioFile == juce::File())
    {
        if ((int64_t) entry.samples.size() != entry.numFrames * channels)
        {
            error = describe (entry) + ": holds " + juce::String ((juce::int64) entry.samples.size())
                    + " samples, not frames x channels";
            return false;
        }

        return write (entry.samples.data(), entry.samples.size());
    }

    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (entry.audioFile));

    // The file must still match the channel count and length recorded in the entry, because the
    // table already written holds those values and the data offsets derived from them; a mismatch
    // is reported the same way as an unreadable file.
    if (reader == nullptr || (int) reader->numChannels != channels
        || reader->lengthInSamples != entry.numFrames)
    {
        error = describe (entry) + ": cannot read " + entry.audioFile.getFullPathName();
        return false;
    }

    // One planar block of chunkFrames ints per channel; pointers gives the reader one destination
    // per channel.
    juce::HeapBlock<int> channelData ((size_t) chunkFrames * (size_t) channels);
    std::vector<int*> pointers ((size_t) channels);

    for (int c = 0; c < channels; ++c)
        pointers[(size_t) c] = channelData.get() + (size_t) c * chunkFrames;

    for (int64_t start = 0; start < entry.numFrames; start += chunkFrames)
    {
        // The last chunk is shorter, so 20000 frames are read as 8192, 8192 and 3616.
        const int frames = (int) std::min<int64_t> (chunkFrames, entry.numFrames - start);

        // With integer formats JUCE fills these ints left-justified to 32 bits; with
        // floating-point formats the same ints carry float bit patterns, which the loop below
        // reinterprets.
        if (! reader->read (pointers.data(), channels, start, frames, false))
        {
            error = describe (entry) + ": read error in " + entry.audioFile.getFullPathName();
            return false;
        }

        // Interleaves the planar data, so sample j of channel c lands at j times channels plus c.
        for (int j = 0; j < frames; ++j)
            for (int c = 0; c < channels; ++c)
            {
                const int raw = pointers[(size_t) c][j];
                interleaved[(size_t) j * (size_t) channels + (size_t) c]
                    = reader->usesFloatingPointData ? toInt16 (juce::readUnaligned<float> (&raw)) : toInt16 (raw);
            }

        if (! write (interleaved.data(), (size_t) frames * (size_t) channels))
            return false;
    }

    return true;
}

/** Splits sorted entries into `parts` contiguous, non-empty runs of about equal data size. */
std::vector<std::vector<PackWriter::Entry>> splitIntoParts (std::vector<PackWriter::Entry> entries, int parts)
{
    // Precondition: parts is at least 1 and no greater than the number of entries, which write
    // checks. An entry's data size is its sample count, frames times channels.
    std::vector<std::vector<PackWriter::Entry>> result ((size_t) parts);
    int64_t total = 0;

    for (auto& e : entries)
        total += e.numFrames * e.numChannels;

    int64_t sum = 0;
    size_t next = 0;

    for (int p = 0; p < parts; ++p)
    {
        // The target is cumulative for the end of part p, so rounding does not add up across
        // parts.
        const int64_t target = total * (p + 1) / parts;
        const size_t partsLeftAfter = (size_t) (parts - p - 1);

        // Keeps taking entries while enough remain to give each later part one, and while this
        // part is empty, still below its target, or the last part, which takes the rest. Example:
        // sizes 10, 10, 10 and 30 into 2 parts give a first target of 30, so part 0 gets the first
        // three (its sum reaches 30) and part 1 gets the 30.
        while (next < entries.size() && entries.size() - next > partsLeftAfter
               && (result[(size_t) p].empty() || sum < target || p == parts - 1))
        {
            sum += entries[next].numFrames * entries[next].numChannels;
            result[(size_t) p].push_back (std::move (entries[next++]));
        }
    }

    return result;
}
} // namespace

//==============================================================================
bool PackWriter::isAudioFile (const juce::File& file)
{
    // Only existing files with a wav or flac extension pass; the reader may still refuse one,
    // which collectFolder reports.
    return file.existsAsFile() && (file.hasFileExtension ("wav") || file.hasFileExtension ("flac"));
}

juce::File PackWriter::partFile (const juce::File& packFile, int index)
{
    return packFile.getSiblingFile (packFile.getFileNameWithoutExtension() + "_" + juce::String (index)
                                    + packFile.getFileExtension());
}

std::vector<PackWriter::Entry> PackWriter::collectFolder (const juce::File& folder, juce::StringArray& errors)
{
    std::vector<Entry> entries;

    if (! folder.isDirectory())
    {
        errors.add ("not a folder: " + folder.getFullPathName());
        return entries;
    }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    // Walks the folder recursively, files only; files that are not audio files are skipped without
    // a message.
    for (const auto& item : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
    {
        const auto file = item.getFile();

        if (! isAudioFile (file))
            continue;

        Entry entry;
        entry.name = file.getRelativePathFrom (folder);

        // Names use '/' on every platform, so a pack built on Windows holds the same names as one
        // built elsewhere.
        if (juce::File::getSeparatorChar() != '/')
            entry.name = entry.name.replaceCharacter (juce::File::getSeparatorChar(), '/');
        entry.audioFile = file;

        // Only the format, rate, channel count and length are read here; the PCM is streamed from
        // audioFile when the pack is written, so samples stays empty.
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

        if (reader == nullptr)
        {
            errors.add (describe (entry) + ": not a readable WAV or FLAC file");
            continue;
        }

        const double rate = reader->sampleRate;
        // Rounds to the nearest whole rate when it fits in uint32_t; a non-positive or oversized
        // rate becomes 0, which validate then reports.
        entry.sampleRate = (rate > 0.0 && rate < 4.0e9) ? (uint32_t) std::lround (rate) : 0;
        entry.numChannels = (int) reader->numChannels;
        entry.numFrames = reader->lengthInSamples;
        entries.push_back (std::move (entry));
    }

    // Sorting by name gives an order that does not depend on the directory iteration order.
    std::sort (entries.begin(), entries.end(), [] (const Entry& a, const Entry& b) { return a.name < b.name; });
    return entries;
}

juce::StringArray PackWriter::validate (const std::vector<Entry>& entries)
{
    juce::StringArray problems;

    // Every check runs for every entry, so one call reports all problems rather than only the
    // first.
    if (entries.empty())
        problems.add ("no entries to write");

    std::map<juce::String, juce::String> byUpperName;

    struct GroupKey
    {
        juce::String lane, variation, articulation;
        bool operator< (const GroupKey& o) const
        {
            return std::tie (lane, variation, articulation) < std::tie (o.lane, o.variation, o.articulation);
        }
    };

    std::map<GroupKey, std::map<std::pair<int, int>, juce::String>> groups;

    for (auto& entry : entries)
    {
        const auto nameBytes = entry.name.getNumBytesAsUTF8();

        if (nameBytes > SamplePackReader::maxNameLength)
            problems.add (describe (entry) + ": name longer than "
                          + juce::String (SamplePackReader::maxNameLength) + " bytes");

        const auto upper = entry.name.toUpperCase();
        // Names are keyed in upper case: a second name that differs only in case fails to insert
        // and is reported against the first one seen.
        auto [it, inserted] = byUpperName.emplace (upper, entry.name);

        if (! inserted)
            problems.add (describe (entry) + ": same name ignoring case as \"" + it->second
                          + "\" (only one of them could ever be found)");

        // At least six channels for the three stereo pairs, and at most 255 because the pack
        // stores the count in one byte.
        if (entry.numChannels < 6)
            problems.add (describe (entry) + ": " + juce::String (entry.numChannels)
                          + " channel(s); needs 6 (punch, grit and bloom stereo pairs)");
        else if (entry.numChannels > 255)
            problems.add (describe (entry) + ": more than 255 channels");

        if (entry.sampleRate == 0)
            problems.add (describe (entry) + ": sample rate is zero");

        if (entry.numFrames <= 0)
            problems.add (describe (entry) + ": no frames");

        const auto parsed = parseEntryName (entry.name);

        if (! parsed.has_value())
        {
            problems.add (describe (entry)
                          + ": not named <lane folder>/<variation>/<articulation>_V<1-5>_RR<1-5>.<ext>");
            // An unparseable name is left out of the grid check below, since it has no group or
            // slot.
            continue;
        }

        // Groups by lane folder, variation and articulation; each slot is a (velocity layer, round
        // robin) pair, and a second entry for a slot already taken is reported against the first.
        auto& slots = groups[{ parsed->laneFolder, parsed->variation, parsed->articulation }];
        auto [slot, fresh] = slots.emplace (std::make_pair (parsed->velocityLayer, parsed->roundRobin), entry.name);

        if (! fresh)
            problems.add (describe (entry) + ": same velocity layer and round robin as \"" + slot->second + "\"");
    }

    for (auto& [key, slots] : groups)
    {
        // The grid is sized from the highest layer and round robin seen; parsed values are
        // zero-based, hence the +1 here and in the missing names. Example: V1_RR1, V1_RR2 and
        // V2_RR1 make a 2 x 2 grid that is missing _V2_RR2.
        int layers = 0, roundRobins = 0;

        for (auto& [pos, name] : slots)
        {
            layers = std::max (layers, pos.first + 1);
            roundRobins = std::max (roundRobins, pos.second + 1);
        }

        juce::StringArray missing;

        for (int v = 0; v < layers; ++v)
            for (int r = 0; r < roundRobins; ++r)
                if (slots.count ({ v, r }) == 0)
                    missing.add ("_V" + juce::String (v + 1) + "_RR" + juce::String (r + 1));

        if (! missing.isEmpty())
            problems.add ("\"" + key.lane + "/" + key.variation + "\" articulation \"" + key.articulation
                          + "\": " + juce::String (layers) + " layers x " + juce::String (roundRobins)
                          + " round robins with holes, missing " + missing.joinIntoString (", "));
    }

    return problems;
}

bool PackWriter::writePackFile (const std::vector<Entry>& entries, const juce::File& file, bool scramble,
                                uint8_t key, juce::String& error)
{
    // Creating the parent folder also succeeds when it already exists.
    if (! file.getParentDirectory().createDirectory())
    {
        error = "cannot create the folder of " + file.getFullPathName();
        return false;
    }

    // Everything is written to a temporary file beside the target and moved over it only after
    // success; on any early return the temporary is discarded with this object, so the existing
    // pack stays as it was.
    juce::TemporaryFile temp (file);

    {
        // The stream lives in this inner scope so it is flushed and closed before the temporary
        // replaces the target.
        juce::FileOutputStream out (temp.getFile(), 1 << 16);

        if (! out.openedOk())
        {
            error = "cannot write " + temp.getFile().getFullPathName();
            return false;
        }

        std::vector<juce::MemoryBlock> names;
        // The table's end, and so the first data offset, must be known before the table is
        // written: the header, plus for each entry the fixed fields and the name's bytes.
        int64_t tableEnd = SamplePackReader::headerSize;

        for (auto& entry : entries)
        {
            const auto utf8 = entry.name.toUTF8();
            // sizeInBytes counts the terminating null, which the pack does not store.
            names.emplace_back (utf8.getAddress(), utf8.sizeInBytes() - 1);
            tableEnd += SamplePackReader::entryFixedSize + (int64_t) names.back().getSize();
        }

        // Header: magic, version, entry count and flags as 32-bit little-endian ints, then a
        // zeroed block whose first byte holds the key (0 when not scrambling).
        // SamplePackReader::headerSize must equal these 16 bytes plus headerBlockSize for the
        // offsets to be right.
        out.writeInt ((int) SamplePackReader::magic);
        out.writeInt ((int) SamplePackReader::maxVersion);
        out.writeInt ((int) entries.size());
        out.writeInt (scramble ? (int) SamplePackReader::scrambledFlag : 0);

        uint8_t headerBlock[SamplePackReader::headerBlockSize] {};
        headerBlock[0] = scramble ? key : 0;
        out.write (headerBlock, sizeof (headerBlock));

        int64_t dataOffset = tableEnd;

        for (size_t i = 0; i < entries.size(); ++i)
        {
            auto& entry = entries[i];
            auto& name = names[i];

            // Names are XORed in the local copies, so the entries themselves are unchanged.
            if (scramble)
                for (size_t b = 0; b < name.getSize(); ++b)
                    name[b] = (char) ((uint8_t) name[b] ^ key);

            // Fixed fields per entry are the name length, rate, frame count, a channel count byte,
            // three pad bytes, the data offset and a zero 64-bit field, 36 bytes besides the name,
            // which entryFixedSize must match.
            out.writeInt ((int) name.getSize());
            out.write (name.getData(), name.getSize());
            out.writeInt ((int) entry.sampleRate);
            out.writeInt64 (entry.numFrames);
            out.writeByte ((char) (uint8_t) entry.numChannels);
            out.writeRepeatedByte (0, 3);
            out.writeInt64 (dataOffset);
            out.writeInt64 (0);

            // Each entry's data follows the previous one in table order; 1000 frames of 6 channels
            // at two bytes per sample move the offset on by 12000. The data loop below writes in
            // the same order, so the two must stay in step.
            dataOffset += entry.numFrames * entry.numChannels * SamplePackReader::bytesPerSample;
        }

        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::vector<uint8_t> bytes;

        for (auto& entry : entries)
        {
            // Encodes each chunk as little-endian 16-bit values, XORing both bytes with the key
            // when scrambling; the byte buffer is reused across chunks.
            auto sink = [&] (const int16_t* samples, size_t count)
            {
                bytes.resize (count * 2);

                for (size_t s = 0; s < count; ++s)
                {
                    const auto v = (uint16_t) samples[s];
                    bytes[2 * s] = (uint8_t) ((v & 0xff) ^ (scramble ? key : 0));
                    bytes[2 * s + 1] = (uint8_t) ((v >> 8) ^ (scramble ? key : 0));
                }

                return out.write (bytes.data(), bytes.size());
            };

            if (! streamEntry (entry, formats, sink, error))
                return false;
        }

        // Write errors from any chunk show up in the stream status, which is checked once here
        // after flushing.
        out.flush();

        if (out.getStatus().failed())
        {
            error = "write error on " + temp.getFile().getFullPathName() + ": " + out.getStatus().getErrorMessage();
            return false;
        }
    }

    // Only at this step does the target change; if it fails, the temporary is discarded.
    if (! temp.overwriteTargetFileWithTemporary())
    {
        error = "cannot replace " + file.getFullPathName();
        return false;
    }

    return true;
}

PackWriter::Result PackWriter::write (std::vector<Entry> entries, const juce::File& output, const Options& options)
{
    Result result;
    // Validation and part-count problems are gathered together, and any of them ends the call
    // before a file is touched.
    result.errors = validate (entries);

    // Each part must get at least one entry, so there can be no more parts than entries.
    if (options.numParts < 0)
        result.errors.add ("the number of parts cannot be negative");
    else if (options.numParts > 0 && (size_t) options.numParts > entries.size())
        result.errors.add ("cannot split " + juce::String ((int) entries.size()) + " entries into "
                           + juce::String (options.numParts) + " parts");

    if (! result.errors.isEmpty())
        return result;

    // Entries are sorted by name before writing, whatever order the caller passed, so parts hold
    // consecutive ranges of names.
    std::sort (entries.begin(), entries.end(), [] (const Entry& a, const Entry& b) { return a.name < b.name; });
    result.numEntries = (int) entries.size();

    std::vector<std::pair<juce::File, std::vector<Entry>>> files;

    if (options.numParts == 0)
        files.emplace_back (output, std::move (entries));
    else
    {
        auto parts = splitIntoParts (std::move (entries), options.numParts);

        for (int p = 0; p < options.numParts; ++p)
            files.emplace_back (partFile (output, p), std::move (parts[(size_t) p]));
    }

    // Files are written in part order; if one fails, the earlier ones stay written and listed in
    // written, while ok stays false.
    for (auto& [file, partEntries] : files)
    {
        juce::String error;

        if (! writePackFile (partEntries, file, options.scramble, options.key, error))
        {
            result.errors.add (error);
            return result;
        }

        result.written.add (file);
    }

    // The loader prefers parts and reads them from _0 until one is missing: any existing part
    // after the ones just written (or any part at all beside a single pack) would be loaded too.
    for (int p = options.numParts;; ++p)
    {
        // With numParts 0 the scan starts at _0, so every part beside the single pack is removed;
        // it stops at the first missing part, so a part after a gap is left in place.
        const auto stale = partFile (output, p);

        if (! stale.existsAsFile())
            break;

        if (! stale.deleteFile())
        {
            result.errors.add ("cannot remove the stale part " + stale.getFullPathName());
            return result;
        }

        result.removed.add (stale);
    }

    result.ok = true;
    return result;
}

PackWriter::Result PackWriter::writeFolder (const juce::File& folder, const juce::File& output, const Options& options)
{
    juce::StringArray errors;
    // On collection errors the readable entries are still validated, so every problem is reported
    // at once and nothing is written; a missing folder also yields "no entries to write".
    auto entries = collectFolder (folder, errors);

    if (! errors.isEmpty())
    {
        Result result;
        result.errors = errors;
        result.errors.addArray (validate (entries));
        return result;
    }

    return write (std::move (entries), output, options);
}
