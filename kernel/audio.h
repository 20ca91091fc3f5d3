#pragma once
#include <cstdint>

// Audio: the devices of the audio driver, their codecs and the codecs'
// widgets (0-127), each widget with its type, its text, an output and an
// input amplifier and the widgets that feed it; the fixed output and the
// jacks; the speaker volume. Gains are signed steps of 0.25 dB; channel 1 is
// the left channel, channel 0 the right one. The host offers no audio codecs
// to read, so there the machine has no audio device.

bool GetAudioDeviceCount(uint32_t& count);
bool GetAudioCodecCount(uint32_t device, uint32_t& count);
bool GetAudioCodecId(uint32_t device, uint32_t codec, uint16_t& vendorId, uint16_t& deviceId);
// Type 0 (and failure) for no widget; the text is cut to fit `size` bytes
// with its terminator.
bool GetAudioWidget(uint32_t device, uint32_t codec, uint32_t widget, uint8_t& type, char* text, uint32_t size);
// The numbers of the widgets that feed this one, at most `capacity` of them
// into `connections`; `count` is the number written.
bool GetAudioConnections(uint32_t device, uint32_t codec, uint32_t widget, uint32_t& count, uint32_t* connections,
                         uint32_t capacity);
bool GetAudioSelectedInput(uint32_t device, uint32_t codec, uint32_t widget, uint32_t& index);
// Succeed when the amplifier has a mute control.
bool HasAudioOutputMute(uint32_t device, uint32_t codec, uint32_t widget);
bool HasAudioInputMute(uint32_t device, uint32_t codec, uint32_t widget);
// The gain range; 0 and 0 for an amplifier without gain control.
bool GetAudioOutputRange(uint32_t device, uint32_t codec, uint32_t widget, int32_t& low, int32_t& high);
bool GetAudioInputRange(uint32_t device, uint32_t codec, uint32_t widget, int32_t& low, int32_t& high);
bool GetAudioOutputGain(uint32_t device, uint32_t codec, uint32_t widget, uint32_t channel, int32_t& gain);
bool GetAudioInputGain(uint32_t device, uint32_t codec, uint32_t widget, uint32_t input, uint32_t channel,
                       int32_t& gain);
// Succeed when the channel is muted.
bool IsAudioOutputMuted(uint32_t device, uint32_t codec, uint32_t widget, uint32_t channel);
bool IsAudioInputMuted(uint32_t device, uint32_t codec, uint32_t widget, uint32_t input, uint32_t channel);
bool GetAudioFixedOutput(uint32_t& device, uint32_t& codec, uint32_t& widget);
// Jack 0-255; fails past the last one.
bool GetAudioJackOutput(uint32_t jack, uint32_t& device, uint32_t& codec, uint32_t& widget);
bool GetAudioJackInput(uint32_t jack, uint32_t& device, uint32_t& codec, uint32_t& widget);
// Per channel 0-100, or -1 when the channel is off; both -1 without audio.
bool GetAudioVolume(int32_t& left, int32_t& right);
// A value above 100 counts as 100, a negative one as off. Only the model
// changes; fails on a machine without audio.
bool SetAudioVolume(int32_t left, int32_t right);
