// vorn_lv2_replay_host <bundle folder> <uri> <lv2-state folder>: drives the built LV2 plug-in
// through its C interface in the order Ardour 7 uses, and checks that a host which reads the
// plug-in's messages learns every parameter's value, although it throws away what the plug-in
// sends in one run: Ardour runs a new instance once to measure its latency, and again right after
// restoring a state while it loads a session, without reading that run's messages.
//
// First a fresh instance, which must report the start values of "defaults.txt"; then the state of
// "state.ttl" is restored (as the framework's wrapper stores it: one base64 string) and the values
// of "restored.txt" must arrive. In each case the first run that carries parameter messages is
// dropped, then blocks run until the last value received for each parameter is the expected one,
// for at most 20 s. Prints one line per result; exits 1 on a failure.
//
// vorn_lv2_replay_host --cycles <count> [--seconds <limit>] <bundle folder> <uri>: instantiates,
// runs two blocks and cleans up again and again, up to <count> times or until <limit> seconds
// have passed, while one more instance stays loaded (as in a host with other instances, so the
// framework's message thread runs throughout). Each new instance announces its parameters on the
// message thread while the host thread soon destroys it: run under AddressSanitizer, this finds a
// listener or member freed while the message thread still uses it. Exits 1 when an instantiation
// fails.
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <dlfcn.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
std::mutex uridLock;
std::map<std::string, LV2_URID> urids;
std::vector<std::string> uriNames { "" };

LV2_URID mapUri (LV2_URID_Map_Handle, const char* uri)
{
    const std::lock_guard<std::mutex> lock (uridLock);
    const auto found = urids.find (uri);
    if (found != urids.end())
        return found->second;
    uriNames.push_back (uri);
    return urids[uri] = (LV2_URID) uriNames.size() - 1;
}

const char* unmapUri (LV2_URID_Unmap_Handle, LV2_URID urid)
{
    const std::lock_guard<std::mutex> lock (uridLock);
    return urid < uriNames.size() ? uriNames[urid].c_str() : nullptr;
}

LV2_URID map (const char* uri) { return mapUri (nullptr, uri); }

std::string readFile (const std::string& path)
{
    std::ifstream in (path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::map<std::string, float> readExpected (const std::string& path)
{
    std::map<std::string, float> values;
    std::istringstream lines (readFile (path));
    std::string id;
    float value = 0.0f;
    while (lines >> id >> value)
        values[id] = value;
    return values;
}

/** The state a host restores: the one string property in the state file. */
struct StoredState
{
    LV2_URID key = 0, type = 0;
    std::string text;
};

const void* retrieve (LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags)
{
    const auto* state = static_cast<const StoredState*> (handle);
    if (key != state->key)
        return nullptr;
    *size = state->text.size() + 1;
    *type = state->type;
    *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
    return state->text.c_str();
}

class Replay
{
public:
    Replay (const LV2_Descriptor& d, const std::string& uri) : descriptor (d), parameterPrefix (uri + ":")
    {
        lv2_atom_forge_init (&forge, &uridMap);
        handle = descriptor.instantiate (&descriptor, sampleRate, "", features);
        if (handle == nullptr)
            return;

        // The wrapper's ports: the audio outputs, then the event input and output, the latency
        // output, the freewheeling and enabled inputs.
        for (size_t i = 0; i < audio.size(); ++i)
            descriptor.connect_port (handle, (uint32_t) i, audio[i].data());
        const auto first = (uint32_t) audio.size();
        descriptor.connect_port (handle, first, input.data());
        descriptor.connect_port (handle, first + 1, output.data());
        descriptor.connect_port (handle, first + 2, &latency);
        descriptor.connect_port (handle, first + 3, &freewheeling);
        descriptor.connect_port (handle, first + 4, &enabled);
        descriptor.activate (handle);
    }

    ~Replay()
    {
        if (handle != nullptr)
        {
            descriptor.deactivate (handle);
            descriptor.cleanup (handle);
        }
    }

    bool isValid() const { return handle != nullptr; }

    /** Runs blocks without reading what the plug-in sends. */
    void run (int blocks)
    {
        std::map<std::string, float> sent;
        for (int i = 0; i < blocks; ++i)
            runBlock (sent);
    }

    bool restore (const StoredState& state)
    {
        const auto* iface = static_cast<const LV2_State_Interface*> (descriptor.extension_data (LV2_STATE__interface));
        return iface != nullptr
            && iface->restore (handle, retrieve, const_cast<StoredState*> (&state), 0, features) == LV2_STATE_SUCCESS;
    }

    /** Runs blocks, dropping what the first run with parameter messages sends, until every
        expected value has been received last or the time is up. Returns the values received. */
    std::map<std::string, float> receive (const std::map<std::string, float>& expected)
    {
        std::map<std::string, float> received;
        bool dropped = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);

        while (std::chrono::steady_clock::now() < deadline)
        {
            std::map<std::string, float> sent;
            runBlock (sent);

            if (! sent.empty() && ! dropped)
                dropped = true;
            else
                for (const auto& [id, value] : sent)
                    received[id] = value;

            if (dropped && mismatches (expected, received).empty())
                break;

            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }

        return received;
    }

    static std::vector<std::string> mismatches (const std::map<std::string, float>& expected,
                                                const std::map<std::string, float>& received)
    {
        std::vector<std::string> bad;
        for (const auto& [id, value] : expected)
        {
            const auto found = received.find (id);
            if (found == received.end() || std::abs (found->second - value) > 1.0e-4f)
                bad.push_back (id + ": received " + (found == received.end() ? std::string ("nothing") : std::to_string (found->second))
                               + ", expected " + std::to_string (value));
        }
        return bad;
    }

private:
    void runBlock (std::map<std::string, float>& sent)
    {
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (input.data()), input.size() * sizeof (input[0]));
        LV2_Atom_Forge_Frame sequence;
        lv2_atom_forge_sequence_head (&forge, &sequence, 0);
        lv2_atom_forge_pop (&forge, &sequence);

        auto* out = reinterpret_cast<LV2_Atom_Sequence*> (output.data());
        out->atom.type = map (LV2_ATOM__Chunk);
        out->atom.size = (uint32_t) (output.size() * sizeof (output[0]) - sizeof (LV2_Atom));

        descriptor.run (handle, blockSize);

        if (out->atom.type != map (LV2_ATOM__Sequence))
            return;

        LV2_ATOM_SEQUENCE_FOREACH (out, event)
        {
            if (event->body.type != forge.Object)
                continue;

            const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
            if (object->body.otype != map (LV2_PATCH__Set))
                continue;

            const LV2_Atom* property = nullptr;
            const LV2_Atom* value = nullptr;
            lv2_atom_object_get (object, map (LV2_PATCH__property), &property, map (LV2_PATCH__value), &value, 0);
            if (property == nullptr || value == nullptr || property->type != forge.URID || value->type != forge.Float)
                continue;

            const std::string name = unmapUri (nullptr, reinterpret_cast<const LV2_Atom_URID*> (property)->body);
            if (name.rfind (parameterPrefix, 0) == 0)
                sent[name.substr (parameterPrefix.size())] = reinterpret_cast<const LV2_Atom_Float*> (value)->body;
        }
    }

    static constexpr float sampleRate = 48000.0f;
    static constexpr uint32_t blockSize = 256;
    static constexpr size_t numAudioOutputs = 20;
    static constexpr size_t sequenceBytes = 65536;

    const LV2_Descriptor& descriptor;
    const std::string parameterPrefix;
    LV2_Handle handle = nullptr;

    LV2_URID_Map uridMap { nullptr, mapUri };
    LV2_URID_Unmap uridUnmap { nullptr, unmapUri };
    const int32_t maxBlock = (int32_t) blockSize, minBlock = 1, sequenceSize = (int32_t) sequenceBytes;
    const float rate = sampleRate;
    const LV2_Options_Option options[5] {
        { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), map (LV2_ATOM__Int), &maxBlock },
        { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), map (LV2_ATOM__Int), &minBlock },
        { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__sequenceSize), sizeof (int32_t), map (LV2_ATOM__Int), &sequenceSize },
        { LV2_OPTIONS_INSTANCE, 0, map (LV2_PARAMETERS__sampleRate), sizeof (float), map (LV2_ATOM__Float), &rate },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr }
    };
    const LV2_Feature mapFeature { LV2_URID__map, &uridMap };
    const LV2_Feature unmapFeature { LV2_URID__unmap, &uridUnmap };
    const LV2_Feature optionsFeature { LV2_OPTIONS__options, const_cast<LV2_Options_Option*> (options) };
    const LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    const LV2_Feature* features[5] { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr };

    LV2_Atom_Forge forge {};
    std::vector<std::vector<float>> audio = std::vector<std::vector<float>> (numAudioOutputs, std::vector<float> (blockSize));
    std::vector<uint64_t> input = std::vector<uint64_t> (sequenceBytes / sizeof (uint64_t));
    std::vector<uint64_t> output = std::vector<uint64_t> (sequenceBytes / sizeof (uint64_t));
    float latency = 0.0f, freewheeling = 0.0f, enabled = 1.0f;
};

bool check (const char* what, const std::map<std::string, float>& expected, const std::map<std::string, float>& received)
{
    const auto bad = Replay::mismatches (expected, received);
    if (! expected.empty() && bad.empty())
    {
        std::printf ("lv2 replay: %s: every parameter's value received after a dropped run\n", what);
        return true;
    }

    std::printf ("lv2 replay: %s: %zu of %zu parameters not received after a dropped run\n", what, bad.size(), expected.size());
    for (size_t i = 0; i < bad.size() && i < 10; ++i)
        std::printf ("   %s\n", bad[i].c_str());
    return false;
}

/** Instantiates, runs two blocks and cleans up, `count` times or for `seconds`, beside one
    instance that stays. The moment of the clean-up varies by up to half a millisecond, so that it
    falls at every point of the message thread's work for the new instance. */
int cycle (const LV2_Descriptor& descriptor, const std::string& uri, long count, double seconds)
{
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + std::chrono::duration_cast<std::chrono::steady_clock::duration> (std::chrono::duration<double> (seconds));

    Replay resident (descriptor, uri);
    if (! resident.isValid())
    {
        std::printf ("lv2 replay: instantiation failed\n");
        return 1;
    }

    uint32_t jitter = 12345;
    long cycles = 0;
    for (; cycles < count && std::chrono::steady_clock::now() < deadline; ++cycles)
    {
        Replay replay (descriptor, uri);
        if (! replay.isValid())
        {
            std::printf ("lv2 replay: instantiation %ld failed\n", cycles + 1);
            return 1;
        }

        replay.run (2);
        jitter = jitter * 1664525u + 1013904223u;
        std::this_thread::sleep_for (std::chrono::microseconds ((jitter >> 8) % 500));
    }

    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    std::printf ("lv2 replay: %ld instantiate, run and clean-up cycles in %.1f s\n", cycles, elapsed.count());
    return 0;
}

int usage()
{
    std::fprintf (stderr, "usage: vorn_lv2_replay_host <bundle folder> <uri> <lv2-state folder>\n"
                          "       vorn_lv2_replay_host --cycles <count> [--seconds <limit>] <bundle folder> <uri>\n");
    return 2;
}

const LV2_Descriptor* findDescriptor (void* library, const std::string& uri)
{
    const auto descriptorFunction = reinterpret_cast<LV2_Descriptor_Function> (dlsym (library, "lv2_descriptor"));
    const LV2_Descriptor* descriptor = nullptr;
    for (uint32_t i = 0; descriptorFunction != nullptr && (descriptor = descriptorFunction (i)) != nullptr; ++i)
        if (uri == descriptor->URI)
            break;
    return descriptor;
}
} // namespace

int main (int argc, char** argv)
{
    std::vector<std::string> args (argv + 1, argv + argc);
    bool cycling = false;
    long cycles = std::numeric_limits<long>::max();
    double seconds = 1.0e9;
    while (args.size() >= 2 && (args[0] == "--cycles" || args[0] == "--seconds"))
    {
        char* end = nullptr;
        if (args[0] == "--cycles")
            cycles = std::strtol (args[1].c_str(), &end, 10);
        else
            seconds = std::strtod (args[1].c_str(), &end);
        if (end == args[1].c_str() || *end != 0 || cycles <= 0 || ! (seconds > 0.0))
            return usage();
        cycling = true;
        args.erase (args.begin(), args.begin() + 2);
    }

    if (args.size() != (cycling ? 2u : 3u))
        return usage();

    const std::string bundle = args[0], uri = args[1];
    void* library = dlopen ((bundle + "/libVORN.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
    {
        std::printf ("lv2 replay: cannot load the plug-in: %s\n", dlerror());
        return 1;
    }

    const auto* descriptor = findDescriptor (library, uri);
    if (descriptor == nullptr)
    {
        std::printf ("lv2 replay: the plug-in has no descriptor for %s\n", uri.c_str());
        return 1;
    }

    if (cycling)
    {
        const auto result = cycle (*descriptor, uri, cycles, seconds);
        dlclose (library);
        return result;
    }

    const std::string stateFolder = args[2];

    // The framework's wrapper stores its state as one string under <uri>:StateString.
    StoredState state;
    const auto ttl = readFile (stateFolder + "/state.ttl");
    const auto marker = "<" + uri + ":StateString> \"";
    const auto start = ttl.find (marker);
    const auto end = start == std::string::npos ? std::string::npos : ttl.find ('"', start + marker.size());
    if (end == std::string::npos)
    {
        std::printf ("lv2 replay: no state string in %s/state.ttl\n", stateFolder.c_str());
        return 1;
    }
    state.key = map ((uri + ":StateString").c_str());
    state.type = map (LV2_ATOM__String);
    state.text = ttl.substr (start + marker.size(), end - start - marker.size());

    bool ok = true;
    {
        Replay replay (*descriptor, uri);
        if (! replay.isValid())
        {
            std::printf ("lv2 replay: instantiation failed\n");
            return 1;
        }

        const auto defaults = readExpected (stateFolder + "/defaults.txt");
        ok = check ("a new instance", defaults, replay.receive (defaults)) && ok;

        const auto restored = readExpected (stateFolder + "/restored.txt");
        if (! replay.restore (state))
        {
            std::printf ("lv2 replay: the state was not restored\n");
            ok = false;
        }
        else
        {
            ok = check ("a restored state", restored, replay.receive (restored)) && ok;
        }
    }

    dlclose (library);
    return ok ? 0 : 1;
}
