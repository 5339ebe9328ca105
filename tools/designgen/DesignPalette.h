#pragma once

#include <juce_graphics/juce_graphics.h>

/** The colours of the design, shared by the layout and the asset painters. Dark neutral
    surfaces, one warm red accent (the step lanes draw their bars in the same red) and a few
    section colours that tell the knob groups apart at a glance. */
namespace designdata::palette
{
inline const juce::Colour page { 0xff0e0f12 };
inline const juce::Colour panel { 0xff16171c };
inline const juce::Colour panelRaised { 0xff1c1d23 };
inline const juce::Colour panelLine { 0xff24262d };
inline const juce::Colour field { 0xff1f2027 };
inline const juce::Colour fieldLine { 0xff30323b };
inline const juce::Colour control { 0xff2a2c35 };
inline const juce::Colour controlHover { 0xff33353f };
inline const juce::Colour controlPressed { 0xff17181d };
inline const juce::Colour track { 0xff2a2c34 };

inline const juce::Colour text { 0xffe9eaef };
inline const juce::Colour textDim { 0xff8d909d };
inline const juce::Colour textFaint { 0xff5c5f6b };
inline const juce::Colour icon { 0xffa3a6b3 };

inline const juce::Colour accent { 0xffff3b30 };
inline const juce::Colour accentDeep { 0xff8e1f1a };
inline const juce::Colour amber { 0xffffa53a };
inline const juce::Colour lemon { 0xffe6d75a };
inline const juce::Colour sky { 0xff4fb3ff };
inline const juce::Colour violet { 0xffa57bff };
inline const juce::Colour mint { 0xff3ddc97 };
inline const juce::Colour white { 0xfff2f2f5 };

/** The grey of the MIDI-mapping key pills, which the editor darkens while a key is held. */
inline const juce::Colour keyPill { 0xffd4d4d4 };
inline const juce::Colour keyPillText { 0xff15161a };
} // namespace designdata::palette
