/*
 * Shows the state of the audio hardware and reads or sets the speaker volume. The audio command
 * either walks all devices, codecs and widgets or lists just the fixed output and the jacks; both
 * ways meet in the same amplifier writer. The writers first find out whether a widget has a mute
 * control and a gain range, then ask for the two channels and shorten the text when both are
 * alike. The volume command is separate and uses -1 for a channel that is off, both when reading
 * and when setting.
 */
#include "shell/system/audio_commands.h"

#include "kernel/audio.h"
#include "shell/system/decimal_value.h"

#include <cstring>

namespace {

constexpr uint32_t kMaxDevices = 256;
constexpr uint32_t kMaxCodecs = 256;
constexpr uint32_t kWidgets = 128;
constexpr uint32_t kMaxJacks = 256;
constexpr uint32_t kMaxConnections = 256;
constexpr uint32_t kTextSize = 512;
constexpr uint16_t kRealtek = 0x10EC;
// Channel numbers as the kernel calls take them: left is 1 and right is 0.
constexpr uint32_t kLeft = 1;
constexpr uint32_t kRight = 0;

// The state of one amplifier's two channels; what is not asked stays 0.
struct TChannelState {
    int32_t left = 0, right = 0;
    bool leftMuted = false, rightMuted = false;

    // Gain and mute must both match, so two muted channels with different gains are still written
    // one by one.
    bool Alike() const { return left == right && leftMuted == rightMuted; }
};

std::string WidgetText(uint32_t device, uint32_t codec, uint32_t widget)
{
    char text[kTextSize] = "";
    uint8_t type = 0;
    // The text is emptied again on failure, so a partly filled buffer is not shown.
    if (!GetAudioWidget(device, codec, widget, type, text, sizeof text))
        text[0] = 0;
    return text;
}

// The caller's array must have room for kMaxConnections entries. A failed query counts as no
// connections.
uint32_t Connections(uint32_t device, uint32_t codec, uint32_t widget, uint32_t* connections)
{
    uint32_t count = 0;
    if (!GetAudioConnections(device, codec, widget, count, connections, kMaxConnections))
        return 0;
    // The count is cut to the array's size, since callers use it as their loop limit.
    return count < kMaxConnections ? count : kMaxConnections;
}

} // namespace

int TAudioCommand::OnOption(const char* name, int letter, int sign, const char* value, int)
{
    return SetFlagOptions(name, letter, sign, value, {{'D', &m_detail}});
}

int TAudioCommand::Execute(char* text)
{
    // Cleared before the arguments are parsed, so that /D holds for this run only.
    m_detail = 0;
    if (!ParseArguments(text, 0))
        return 1;
    if (m_detail)
        ListWidgets();
    else
        ListOutputs();
    return 0;
}

void TAudioCommand::WriteGain(int32_t steps)
{
    TString text;
    // One step is a quarter of a dB: -6 steps are written as "-1.5".
    text.Printf("%0.1Lf", static_cast<long double>(steps) * 0.25L);
    Write(text.GetData());
}

void TAudioCommand::WriteCodecName(uint32_t device, uint32_t codec)
{
    uint16_t vendorId = 0, deviceId = 0;
    // A failed query is treated like an ID of 0, which writes nothing.
    if (!GetAudioCodecId(device, codec, vendorId, deviceId))
        vendorId = deviceId = 0;
    TString text;
    if (deviceId == 0)
        return; // the widget lines follow on the same line
    if (vendorId == kRealtek) {
        text.Printf("%04hX", deviceId);
        // Leading zeros are dropped, so device 0892 becomes "ALC892". The loop stops at a digit,
        // because a device ID of 0 has already returned above.
        const char* digits = text.GetData();
        while (*digits == '0')
            ++digits;
        Write("ALC");
        Write(digits);
        Write("\r\n");
    } else if (vendorId == 0) {
        Write("\r\n");
    } else {
        text.Printf("Vendor: %04hX, Device: %04hX\r\n", vendorId, deviceId);
        Write(text.GetData());
    }
}

void TAudioCommand::ListWidgets()
{
    uint32_t devices = 0;
    GetAudioDeviceCount(devices);
    TString line;
    for (uint32_t device = 0; device < devices && device < kMaxDevices; ++device) {
        line.Printf("Audio device: %d\r\n", static_cast<int>(device));
        Write(line.GetData());
        uint32_t codecs = 0;
        GetAudioCodecCount(device, codecs);
        for (uint32_t codec = 0; codec < codecs && codec < kMaxCodecs; ++codec) {
            line.Printf("Codec device: %d, ", static_cast<int>(codec));
            Write(line.GetData());
            WriteCodecName(device, codec);
            // Widget numbers may have gaps, so a missing widget or one of type 0 is skipped and
            // does not end the walk.
            for (uint32_t widget = 0; widget < kWidgets; ++widget) {
                char text[kTextSize];
                uint8_t type = 0;
                if (!GetAudioWidget(device, codec, widget, type, text, sizeof text) || type == 0)
                    continue;
                line.Printf("%3d: ", static_cast<int>(widget));
                Write(line.GetData());
                Write(text);
                // The type picks the parts of the line: 1 has only the output amplifier, 2 only
                // mixer inputs, 4 only selector inputs, while 3 and 5 have the amplifier followed
                // by mixer or selector inputs.
                if (type == 1 || type == 3 || type == 5)
                    WriteOutputAmp(device, codec, widget, ", ");
                if (type == 2 || type == 3)
                    WriteMixerInputs(device, codec, widget);
                if (type == 4 || type == 5)
                    WriteSelectorInputs(device, codec, widget);
                Write("\r\n");
            }
        }
    }
}

void TAudioCommand::ListOutputs()
{
    uint32_t device = 0, codec = 0, widget = 0;
    TString line;
    if (GetAudioFixedOutput(device, codec, widget)) {
        Write("Fixed output:\r\n1: ");
        WriteOutputAmp(device, codec, widget, "");
        line.Printf(", %s (%d.%d.%d)\r\n\r\n", WidgetText(device, codec, widget).c_str(), static_cast<int>(device),
                    static_cast<int>(codec), static_cast<int>(widget));
        Write(line.GetData());
    }
    // The outputs come first, then the inputs, through the same loop with the same three position
    // variables.
    for (bool outputs : {true, false}) {
        for (uint32_t jack = 0; jack < kMaxJacks; ++jack) {
            bool found = outputs ? GetAudioJackOutput(jack, device, codec, widget)
                                 : GetAudioJackInput(jack, device, codec, widget);
            // The first jack not found ends the list. The blank line, like the heading below,
            // appears only when there was at least one jack.
            if (!found) {
                if (jack > 0)
                    Write("\r\n");
                break;
            }
            if (jack == 0)
                Write(outputs ? "Jack output:\r\n" : "Jack input:\r\n");
            line.Printf("%d: ", static_cast<int>(jack + 1));
            Write(line.GetData());
            if (outputs) {
                WriteOutputAmp(device, codec, widget, "");
                Write(", ");
            }
            line.Printf("%s (%d.%d.%d)\r\n", WidgetText(device, codec, widget).c_str(), static_cast<int>(device),
                        static_cast<int>(codec), static_cast<int>(widget));
            Write(line.GetData());
        }
    }
}

void TAudioCommand::WriteOutputAmp(uint32_t device, uint32_t codec, uint32_t widget, const char* separator)
{
    bool mute = HasAudioOutputMute(device, codec, widget);
    int32_t low = 0, high = 0;
    // A failed query is the same as a range of 0 to 0, which means that there is no adjustable
    // gain.
    if (!GetAudioOutputRange(device, codec, widget, low, high))
        low = high = 0;
    bool range = low != 0 || high != 0;
    // Returning before the separator is written keeps a stray comma out of the caller's line.
    if (!mute && !range)
        return;
    Write(separator);
    TChannelState state;
    if (mute) {
        state.leftMuted = IsAudioOutputMuted(device, codec, widget, kLeft);
        state.rightMuted = IsAudioOutputMuted(device, codec, widget, kRight);
    }
    // With a mute control alone there are no gains to show, so the text is just on or off for both
    // channels or for each.
    if (!range) {
        if (state.Alike()) {
            Write(state.leftMuted ? "Off" : "On");
        } else {
            Write(state.leftMuted ? "L=Off" : "L=On");
            Write(state.rightMuted ? ", R=Off" : ", R=On");
        }
        return;
    }
    GetAudioOutputGain(device, codec, widget, kLeft, state.left);
    GetAudioOutputGain(device, codec, widget, kRight, state.right);
    // A gain of 0 that is not muted reads "On". For unlike channels, left at -6 steps, right muted
    // and a range of -40 to 0 give "L=-1.5, R=Off (-10.0-0.0)".
    if (state.Alike()) {
        if (state.leftMuted)
            Write("Off");
        else if (state.left == 0)
            Write("On");
        else
            WriteGain(state.left);
    } else {
        Write("L=");
        state.leftMuted ? Write("Off") : WriteGain(state.left);
        Write(", R=");
        state.rightMuted ? Write("Off") : WriteGain(state.right);
    }
    Write(" (");
    WriteGain(low);
    Write("-");
    WriteGain(high);
    Write(")");
}

void TAudioCommand::WriteMixerInputs(uint32_t device, uint32_t codec, uint32_t widget)
{
    uint32_t connections[kMaxConnections];
    uint32_t count = Connections(device, codec, widget, connections);
    if (count > 0)
        Write(", (");
    bool mute = HasAudioInputMute(device, codec, widget);
    int32_t low = 0, high = 0;
    if (!GetAudioInputRange(device, codec, widget, low, high))
        low = high = 0;
    bool range = low != 0 || high != 0;
    TString line;
    for (uint32_t i = 0; i < count; ++i) {
        line.Printf("%d", static_cast<int>(connections[i]));
        Write(line.GetData());
        TChannelState state;
        if (mute) {
            // The input is addressed by its position in the connection list, not by the widget
            // number written before it.
            state.leftMuted = IsAudioInputMuted(device, codec, widget, i, kLeft);
            state.rightMuted = IsAudioInputMuted(device, codec, widget, i, kRight);
        }
        if (range) {
            GetAudioInputGain(device, codec, widget, i, kLeft, state.left);
            GetAudioInputGain(device, codec, widget, i, kRight, state.right);
            // An open input at gain 0 gets "*", another common gain is written out, and an input
            // muted on both channels alike stays a bare number. Inputs 12 at 0, 13 muted and 14 at
            // -8 steps give "12*, 13, 14: -2.0".
            if (state.Alike() && !state.leftMuted) {
                if (state.left == 0) {
                    Write("*");
                } else {
                    Write(": ");
                    WriteGain(state.left);
                }
            } else if (!state.Alike()) {
                Write(": L=");
                state.leftMuted ? Write("Off") : WriteGain(state.left);
                Write(", R=");
                state.rightMuted ? Write("Off") : WriteGain(state.right);
            }
        } else if (mute) {
            if (state.Alike() && !state.leftMuted) {
                Write("*");
            } else if (!state.Alike()) {
                Write(state.leftMuted ? ": L=Off" : ": L=On");
                Write(state.rightMuted ? ", R=Off" : ", R=On");
            }
        }
        // The last input closes the parenthesis that was opened before the loop, which is why both
        // depend on the count.
        Write(i + 1 == count ? ")" : ", ");
    }
    // The range is asked again and written also without connections.
    if (GetAudioInputRange(device, codec, widget, low, high) && (low != 0 || high != 0)) {
        Write(", ");
        WriteGain(low);
        Write("-");
        WriteGain(high);
    }
}

void TAudioCommand::WriteSelectorInputs(uint32_t device, uint32_t codec, uint32_t widget)
{
    uint32_t connections[kMaxConnections];
    uint32_t count = Connections(device, codec, widget, connections);
    if (count == 0)
        return;
    Write(" (");
    uint32_t selected = 0;
    // The selection is a position in the list: connections 20 and 21 with selection 1 give "20,
    // 21*". When the query fails, the first connection is marked.
    if (!GetAudioSelectedInput(device, codec, widget, selected))
        selected = 0;
    TString line;
    for (uint32_t i = 0; i < count; ++i) {
        line.Printf("%d%s%s", static_cast<int>(connections[i]), i == selected ? "*" : "", i + 1 == count ? ")" : ", ");
        Write(line.GetData());
    }
}

namespace {

// "off" in any case is -1; anything else is its decimal value.
int VolumeValue(const char* text)
{
    // Only the copy is lowered for the comparison; the number is read from the text as given.
    TString word(text);
    word.Lower();
    return std::strcmp(word.GetData(), "off") == 0 ? -1 : DecimalValue(text);
}

} // namespace

int TVolumeCommand::Execute(char* text)
{
    if (!ParseArguments(text, 0))
        return 1;
    // Used only in the cases with one or two arguments, where there is a first one.
    TArgument* first = GetFirstArgument();
    switch (GetArgumentCount()) {
    case 0: {
        // Both start as off, which is what is reported if the query leaves them untouched.
        int32_t left = -1, right = -1;
        GetAudioVolume(left, right);
        // Equal channels share one message; otherwise each side gets its own, off or with its
        // number.
        if (left == right) {
            if (left < 0)
                WriteMessage(kSpeakerOff);
            else
                WriteMessage(kVolume, static_cast<int>(left));
            return 0;
        }
        if (left < 0)
            WriteMessage(kLeftChannelOff);
        else
            WriteMessage(kLeftChannelVolume, static_cast<int>(left));
        if (right < 0)
            WriteMessage(kRightChannelOff);
        else
            WriteMessage(kRightChannelVolume, static_cast<int>(right));
        return 0;
    }
    case 1: {
        int value = VolumeValue(first->GetText());
        SetAudioVolume(value, value);
        return 0;
    }
    case 2:
        SetAudioVolume(VolumeValue(first->GetText()), VolumeValue(first->GetNext()->GetText()));
        return 0;
    default:
        // Three or more arguments end here too, and the volume stays as it was.
        WriteMessage(kParameterMissing);
        return 1;
    }
}
