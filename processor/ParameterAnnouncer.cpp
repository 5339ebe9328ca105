#include "processor/ParameterAnnouncer.h"

void ParameterAnnouncer::announceNow()
{
    // The change notification alone, without setting the value: nothing in the instrument
    // changes, and the host receives the value it should already show.
    for (auto* parameter : processor.getParameters())
        parameter->sendValueChangedMessageToListeners (parameter->getValue());
}
