#pragma once
#include "shell/command.h"
#include "shell/command_factory.h"

#include <cstdint>

// AUDIO and VOLUME over the kernel's audio driver.

// AUDIO: the fixed output and the output and input jacks with the state of
// their amplifiers; with /D every widget of every codec of every device.
class TAudioCommand : public TCommand {
public:
    TAudioCommand(TSession* session, const char* text) : TCommand(session, text, kAudioHelp) {}
    int Execute(char* text) override;
    int OnOption(const char* name, int letter, int sign, const char* value, int flags) override;

    // The output amplifier's state after `separator`; nothing at all for a
    // widget without a mute control and gain range.
    void WriteOutputAmp(uint32_t device, uint32_t codec, uint32_t widget, const char* separator);
    // The connections with the state of each input's amplifier, then the
    // input gain range.
    void WriteMixerInputs(uint32_t device, uint32_t codec, uint32_t widget);
    // The connections with the selected one marked "*".
    void WriteSelectorInputs(uint32_t device, uint32_t codec, uint32_t widget);

private:
    void ListWidgets();
    void ListOutputs();
    void WriteCodecName(uint32_t device, uint32_t codec);
    // A gain of 0.25 dB steps as dB with one decimal.
    void WriteGain(int32_t steps);

    int m_detail = 0; // /D
};

// VOLUME: shows the speaker volume of the two channels, or sets both
// ("VOLUME 40", "VOLUME OFF") or each ("VOLUME 30 OFF").
class TVolumeCommand : public TCommand {
public:
    TVolumeCommand(TSession* session, const char* text) : TCommand(session, text, kVolumeHelp) {}
    int Execute(char* text) override;
};

using TAudioFactory = TBuiltInFactory<TAudioCommand, "AUDIO">;
using TVolumeFactory = TBuiltInFactory<TVolumeCommand, "VOLUME">;
