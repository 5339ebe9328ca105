#include "processor/PluginProcessor.h"

#include "BinaryData.h"

// Switching the reverb's impulse response without the audio thread ever waiting.
//
// The audio thread posts the index it wants in pendingIrIndex and plays from the slot
// activeConvolver names while irReady is set. The timer loads into the other slot and then
// publishes activeConvolver, irReady and currentIrIndex in that order. Every load, reset and
// timer run holds irLoadLock, which the audio thread never takes.
//
// A switch leaves the audio thread possibly still inside the old slot for the rest of its
// slice, so before loading into a slot the timer checks convolverInUse for it and tries again on
// its next tick while the audio thread is there. The audio thread marks a slot in use and then
// reads activeConvolver again (both sequentially consistent): either it sees a switch made in
// the meantime and moves on, or the timer sees the mark.

void PluginProcessor::IRLoaderTimer::timerCallback()
{
    owner.serveImpulseResponseRequest();
}

void PluginProcessor::serveImpulseResponseRequest()
{
    const std::unique_lock lock (irLoadLock, std::try_to_lock);
    if (! lock.owns_lock())
        return; // a preparation or release is loading; the request waits for the next tick

    if (pendingIrIndex.load() < 0 || irLoading.load())
        return;

    const int target = 1 - activeConvolver.load();
    if (convolverInUse[target].load())
        return;

    irLoading.store (true);
    const int index = pendingIrIndex.exchange (-1);

    // A request can race with the end of the load it asked for; reloading the index that is
    // already playing would only cut its tail.
    if (index < 0 || (index == currentIrIndex.load() && irReady.load()))
    {
        irLoading.store (false);
        return;
    }

    loadImpulseResponse (index, target);

    activeConvolver.store (target);
    irReady.store (true);
    currentIrIndex.store (index);
    irLoading.store (false);
}

void PluginProcessor::loadImpulseResponse (int irIndex, int slot)
{
    auto& convolver = *convolvers[slot];
    convolver.reset();

    if (irIndex < 0 || irIndex >= (int) impulseResponses.size())
        return;

    int size = 0;
    const auto* data = BinaryData::getContentResource (impulseResponses[(size_t) irIndex].resourceName.toRawUTF8(), size);
    if (data == nullptr || size <= 0)
        return;

    convolver.loadImpulseResponse (data, (size_t) size, irSampleRate);
}

size_t PluginProcessor::getReverbMemoryBytes() const noexcept
{
    size_t total = 0;
    for (const auto& convolver : convolvers)
        total += convolver->getAllocatedBytes();
    return total;
}

int PluginProcessor::claimActiveConvolver() noexcept
{
    if (! irReady.load (std::memory_order_acquire))
        return -1;

    // Two tries: a second switch while the first claim is withdrawn would need a whole
    // impulse-response load to fit in between.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        const int slot = activeConvolver.load (std::memory_order_acquire);
        convolverInUse[slot].store (true);
        if (activeConvolver.load() == slot)
            return slot;
        convolverInUse[slot].store (false);
    }

    return -1;
}
