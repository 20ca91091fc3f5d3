/*
 * Answers questions about audio codecs, their widgets, jacks and the volume from a model that only
 * a fixture fills; on the host it stays empty, so counts are 0 and lookups fail. Widgets are found
 * by the triple of device, codec and widget number, inputs by their position in the widget's
 * connection list. Each public function passes its service gate first and then works inside
 * Area().With. The volume is the one part of the model that callers can change, through
 * SetAudioVolume.
 */
#include "kernel/audio.h"

#include "kernel/hardware_source.h"
#include "kernel/service_call.h"

#include <algorithm>
#include <array>

namespace {

using TAddress = std::array<uint32_t, 3>; // device, codec, widget

// What the amplifier can do, not its present state: `mute` says that a mute control exists, and
// low and high bound the gain.
struct TAmplifier {
    bool mute = false;
    int32_t low = 0, high = 0;
};

// One amplifier's state per channel (index 1 left, 0 right).
struct TChannels {
    int32_t gain[2] = {0, 0};
    bool muted[2] = {false, false};
};

// One input of a widget: the number of the widget it comes from and the input amplifier's state
// for this input.
struct TConnection {
    uint32_t widget = 0;
    TChannels state;
};

// The output amplifier has one state for the whole widget, while the input amplifier has one per
// connection; that is why there is an outputState but no inputState.
struct TWidget {
    TAddress address{};
    uint8_t type = 0;
    std::string text;
    TAmplifier output, input;
    TChannels outputState;
    std::vector<TConnection> connections;
    uint32_t selected = 0;
};

struct TCodec {
    uint32_t device = 0, codec = 0;
    uint16_t vendorId = 0, deviceId = 0;
};

struct TAudioModel {
    std::vector<TCodec> codecs;
    std::vector<TWidget> widgets;
    bool hasFixed = false;
    TAddress fixed{};
    std::vector<TAddress> jackOutputs, jackInputs;
    // Index 0 is left here, the reverse of TChannels. The value -1 stays until a codec or an
    // "audio" section sets another.
    int32_t volume[2] = {-1, -1}; // left, right
};

// The bound also keeps the "number + 1" in the count functions from overflowing.
constexpr int64_t kMaxIndex = 0xFFFF;
constexpr size_t kMaxConnections = 256;
constexpr size_t kMaxJacks = 256;

// Adds nothing on the host: the volume reads as -1 on both sides and setting it fails, as there is
// no codec.
void ProbeHost(const THardwareSource&, TAudioModel&)
{
}

// Reads the first `count` parts of an address: 2 for a codec, 3 for a widget. The address is
// written only after all the numbers have parsed.
bool ReadAddress(TFixtureRecord& record, const TFixtureField& field, TAddress& address, int count)
{
    int64_t values[3] = {0, 0, 0};
    if (!record.ParseNumbers(field, values, count, 0, kMaxIndex))
        return false;
    for (int i = 0; i < count; ++i)
        address[i] = static_cast<uint32_t>(values[i]);
    return true;
}

// Amplifier words after the numbers of a field: "mute", "range LOW HIGH",
// "gain LEFT RIGHT", "muted left|right|both". `capabilities` is null where
// only the state may be given, `state` where only the capabilities may.
bool ReadAmplifier(TFixtureRecord& record, const TFixtureField& field, const std::vector<std::string>& words,
                   size_t first, TAmplifier* capabilities, TChannels* state)
{
    // Reads the two numbers after the keyword at `i` by wrapping them in a field of their own, so
    // that ParseNumbers checks them and has the right key and line to report. It leaves `i` on the
    // second number and the loop then steps past it: in "range -64 0 mute" it goes from 0 to 2,
    // and the next word is "mute" at 3.
    auto pair = [&](size_t& i, int32_t& a, int32_t& b) {
        TFixtureField numbers{field.key, i + 2 < words.size() ? words[i + 1] + " " + words[i + 2] : "", field.line};
        int64_t values[2] = {0, 0};
        if (!record.ParseNumbers(numbers, values, 2, -0x8000, 0x7FFF))
            return false;
        a = static_cast<int32_t>(values[0]);
        b = static_cast<int32_t>(values[1]);
        i += 2;
        return true;
    };
    for (size_t i = first; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word == "mute" && capabilities) {
            capabilities->mute = true;
        } else if (word == "range" && capabilities) {
            if (!pair(i, capabilities->low, capabilities->high))
                return false;
        } else if (word == "gain" && state) {
            // The text names left first, but left is index 1, so the targets are given in reverse
            // order.
            if (!pair(i, state->gain[1], state->gain[0]))
                return false;
        } else if (word == "muted" && state && i + 1 < words.size()
                   && (words[i + 1] == "left" || words[i + 1] == "right" || words[i + 1] == "both")) {
            ++i;
            // Both channels are set each time: "left" gives muted[1] true and muted[0] false,
            // "both" makes both true. A second "muted" therefore replaces the first and does not
            // add to it.
            state->muted[1] = words[i] != "right";
            state->muted[0] = words[i] != "left";
        } else {
            // Known words also end here when their target is null, such as "range" in a
            // connection. Whatever was read before the bad word stays set.
            record.Report(field, "unexpected '" + word + "' in '" + field.key + "'");
            return false;
        }
    }
    return true;
}

void ReadWidget(TFixtureRecord& record, TAudioModel& model)
{
    TWidget widget;
    const TFixtureField* address = record.Find("address");
    // Without a full address no lookup could find the widget, so it is reported and left out.
    if (!address || !ReadAddress(record, *address, widget.address, 3)) {
        record.Report("[audio.widget] needs its address: device, codec and widget");
        record.Finish();
        return;
    }
    int64_t value = 0;
    if (record.Number("type", value, 0, 255))
        widget.type = static_cast<uint8_t>(value);
    record.Text("text", widget.text);
    // The result is not needed: a bad word is reported, and the widget is kept with what was read
    // before it.
    if (const TFixtureField* output = record.Find("output"))
        ReadAmplifier(record, *output, FixtureWords(output->value), 0, &widget.output, &widget.outputState);
    // Only capabilities are accepted here; gain and mute state of the inputs belong to the
    // "connection" fields.
    if (const TFixtureField* input = record.Find("input"))
        ReadAmplifier(record, *input, FixtureWords(input->value), 0, &widget.input, nullptr);
    for (const auto* field : record.FindAll("connection")) {
        std::vector<std::string> words = FixtureWords(field->value);
        // The first word is the source widget and the rest describes the amplifier. "12 gain 0 -3
        // muted left" gives widget 12, gain 0 left and -3 right, with the left channel muted.
        TFixtureField number{field->key, words.empty() ? "" : words[0], field->line};
        TConnection connection;
        if (!record.ParseNumbers(number, &value, 1, 0, kMaxIndex)
            || !ReadAmplifier(record, *field, words, 1, nullptr, &connection.state))
            continue;
        connection.widget = static_cast<uint32_t>(value);
        // Connections beyond the limit are still parsed, so their errors are reported, but they
        // are not stored.
        if (widget.connections.size() < kMaxConnections)
            widget.connections.push_back(connection);
    }
    if (record.Number("selected", value, 0, kMaxIndex))
        widget.selected = static_cast<uint32_t>(value);
    record.Finish();
    model.widgets.push_back(std::move(widget));
}

void ReadFixture(const THardwareSource& source, TAudioModel& model)
{
    for (const auto* section : source.Sections("audio.codec")) {
        TFixtureRecord record(*source.fixture, *section);
        TCodec codec;
        TAddress address{};
        int64_t value = 0;
        const TFixtureField* field = record.Find("address");
        if (!field || !ReadAddress(record, *field, address, 2))
            record.Report("[audio.codec] needs its address: device and codec");
        codec.device = address[0];
        codec.codec = address[1];
        if (record.Number("vendor", value, 0, 0xFFFF))
            codec.vendorId = static_cast<uint16_t>(value);
        if (record.Number("id", value, 0, 0xFFFF))
            codec.deviceId = static_cast<uint16_t>(value);
        record.Finish();
        if (field)
            model.codecs.push_back(codec);
    }
    for (const auto* section : source.Sections("audio.widget")) {
        TFixtureRecord record(*source.fixture, *section);
        ReadWidget(record, model);
    }
    // Full volume is the default once there is a codec. This has to follow the codec sections and
    // come before the "audio" section, whose own volume replaces it.
    if (!model.codecs.empty())
        model.volume[0] = model.volume[1] = 100;
    for (const auto* section : source.Sections("audio")) {
        TFixtureRecord record(*source.fixture, *section);
        int64_t volume[2];
        if (record.Numbers("volume", volume, 2, -1, 100)) {
            model.volume[0] = static_cast<int32_t>(volume[0]);
            model.volume[1] = static_cast<int32_t>(volume[1]);
        }
        // A "fixed" address that does not parse leaves the model without a fixed output.
        if (const TFixtureField* fixed = record.Find("fixed"))
            model.hasFixed = ReadAddress(record, *fixed, model.fixed, 3);
        for (const char* key : {"jack.output", "jack.input"})
            for (const auto* field : record.FindAll(key)) {
                // Character 5 is the first one after "jack.": 'o' for output, 'i' for input.
                auto& jacks = key[5] == 'o' ? model.jackOutputs : model.jackInputs;
                TAddress address{};
                if (ReadAddress(record, *field, address, 3) && jacks.size() < kMaxJacks)
                    jacks.push_back(address);
            }
        record.Finish();
    }
}

THardwareArea<TAudioModel>& Area()
{
    // The one model for all callers, created on first use and never deleted.
    static auto* area = new THardwareArea<TAudioModel>(ProbeHost, ReadFixture);
    return *area;
}

template <class Use>
bool WithWidget(uint32_t device, uint32_t codec, uint32_t widget, Use&& use)
{
    return Area().With([&](TAudioModel& model) {
        TAddress wanted{device, codec, widget};
        // If two widgets share an address, the first in the fixture answers.
        for (const auto& w : model.widgets)
            if (w.address == wanted)
                return use(w);
        return NotPresent();
    });
}

// The state of one input of a widget's input amplifier.
template <class Use>
bool WithInput(uint32_t device, uint32_t codec, uint32_t widget, uint32_t input, Use&& use)
{
    return WithWidget(device, codec, widget, [&](const TWidget& w) {
        // `input` is a position in the connection list, not the number of the connected widget.
        return input < w.connections.size() ? use(w.connections[input].state) : NotPresent();
    });
}

// Channel 0 (right) or 1 (left).
bool CheckChannel(uint32_t channel)
{
    // Callers test this before the lookup, so an out-of-range channel never indexes the
    // two-element arrays of TChannels.
    return channel < 2 || HostFailure(EINVAL);
}

bool AnswerAddress(const TAddress& address, uint32_t& device, uint32_t& codec, uint32_t& widget)
{
    device = address[0];
    codec = address[1];
    widget = address[2];
    return true;
}

bool AnswerJack(const std::vector<TAddress>& jacks, uint32_t jack, uint32_t& device, uint32_t& codec,
                uint32_t& widget)
{
    return jack < jacks.size() ? AnswerAddress(jacks[jack], device, codec, widget) : NotPresent();
}

} // namespace

bool GetAudioDeviceCount(uint32_t& count)
{
    if (ServiceFails(Gate::GetAudioDeviceCount))
        return false;
    count = Area().With([](TAudioModel& model) {
        uint32_t devices = 0;
        // The count is the highest device number plus one, so a gap is counted too: codecs on
        // devices 0 and 2 give 3. A loop from 0 to the count thus reaches every device.
        for (const auto& codec : model.codecs)
            devices = std::max(devices, codec.device + 1);
        return devices;
    });
    return true;
}

bool GetAudioCodecCount(uint32_t device, uint32_t& count)
{
    if (ServiceFails(Gate::GetAudioCodecCount))
        return false;
    count = Area().With([&](TAudioModel& model) {
        // An unknown device is no failure here; it has 0 codecs and the function returns true.
        uint32_t codecs = 0;
        for (const auto& codec : model.codecs)
            if (codec.device == device)
                codecs = std::max(codecs, codec.codec + 1);
        return codecs;
    });
    return true;
}

bool GetAudioCodecId(uint32_t device, uint32_t codec, uint16_t& vendorId, uint16_t& deviceId)
{
    if (ServiceFails(Gate::GetAudioCodecId))
        return false;
    return Area().With([&](TAudioModel& model) {
        for (const auto& c : model.codecs)
            if (c.device == device && c.codec == codec) {
                vendorId = c.vendorId;
                deviceId = c.deviceId;
                return true;
            }
        return NotPresent();
    });
}

bool GetAudioWidget(uint32_t device, uint32_t codec, uint32_t widget, uint8_t& type, char* text, uint32_t size)
{
    // Cleared ahead of the gate, so the caller reads 0 after any failure.
    type = 0;
    if (ServiceFails(Gate::GetAudioWidget))
        return false;
    return WithWidget(device, codec, widget, [&](const TWidget& w) {
        type = w.type;
        return CopyToBuffer(w.text, text, size);
    });
}

bool GetAudioConnections(uint32_t device, uint32_t codec, uint32_t widget, uint32_t& count, uint32_t* connections,
                         uint32_t capacity)
{
    if (ServiceFails(Gate::GetAudioConnections))
        return false;
    return WithWidget(device, codec, widget, [&](const TWidget& w) {
        // At most `capacity` numbers are copied and the count tells how many were, not how many
        // exist. With a null array it is 0, so it cannot be used to ask for the size.
        count = connections ? static_cast<uint32_t>(std::min<size_t>(w.connections.size(), capacity)) : 0;
        for (uint32_t i = 0; i < count; ++i)
            connections[i] = w.connections[i].widget;
        return true;
    });
}

bool GetAudioSelectedInput(uint32_t device, uint32_t codec, uint32_t widget, uint32_t& index)
{
    if (ServiceFails(Gate::GetAudioSelectedInput))
        return false;
    return WithWidget(device, codec, widget, [&](const TWidget& w) {
        // The value comes straight from the fixture and is not compared with the number of
        // connections.
        index = w.selected;
        return true;
    });
}

bool HasAudioOutputMute(uint32_t device, uint32_t codec, uint32_t widget)
{
    if (ServiceFails(Gate::HasAudioOutputMute))
        return false;
    return WithWidget(device, codec, widget, [](const TWidget& w) {
        // False covers both a missing widget and a widget without the control; only the recorded
        // reason tells them apart.
        return w.output.mute || ReasonFailure("no mute control");
    });
}

bool HasAudioInputMute(uint32_t device, uint32_t codec, uint32_t widget)
{
    if (ServiceFails(Gate::HasAudioInputMute))
        return false;
    return WithWidget(device, codec, widget, [](const TWidget& w) {
        return w.input.mute || ReasonFailure("no mute control");
    });
}

bool GetAudioOutputRange(uint32_t device, uint32_t codec, uint32_t widget, int32_t& low, int32_t& high)
{
    // Both bounds read 0 when the gate or the lookup fails.
    low = high = 0;
    if (ServiceFails(Gate::GetAudioOutputRange))
        return false;
    return WithWidget(device, codec, widget, [&](const TWidget& w) {
        low = w.output.low;
        high = w.output.high;
        return true;
    });
}

bool GetAudioInputRange(uint32_t device, uint32_t codec, uint32_t widget, int32_t& low, int32_t& high)
{
    low = high = 0;
    if (ServiceFails(Gate::GetAudioInputRange))
        return false;
    return WithWidget(device, codec, widget, [&](const TWidget& w) {
        low = w.input.low;
        high = w.input.high;
        return true;
    });
}

bool GetAudioOutputGain(uint32_t device, uint32_t codec, uint32_t widget, uint32_t channel, int32_t& gain)
{
    if (ServiceFails(Gate::GetAudioOutputGain))
        return false;
    return CheckChannel(channel) && WithWidget(device, codec, widget, [&](const TWidget& w) {
        // The channel is used as index directly, 0 for right and 1 for left, in the order
        // TChannels keeps.
        gain = w.outputState.gain[channel];
        return true;
    });
}

bool GetAudioInputGain(uint32_t device, uint32_t codec, uint32_t widget, uint32_t input, uint32_t channel,
                       int32_t& gain)
{
    if (ServiceFails(Gate::GetAudioInputGain))
        return false;
    return CheckChannel(channel) && WithInput(device, codec, widget, input, [&](const TChannels& state) {
        gain = state.gain[channel];
        return true;
    });
}

bool IsAudioOutputMuted(uint32_t device, uint32_t codec, uint32_t widget, uint32_t channel)
{
    if (ServiceFails(Gate::IsAudioOutputMuted))
        return false;
    return CheckChannel(channel) && WithWidget(device, codec, widget, [&](const TWidget& w) {
        // The mute control must exist for the state to count: an "output" of "muted left" without
        // the word "mute" is answered as not muted.
        return (w.output.mute && w.outputState.muted[channel]) || ReasonFailure("not muted");
    });
}

bool IsAudioInputMuted(uint32_t device, uint32_t codec, uint32_t widget, uint32_t input, uint32_t channel)
{
    if (ServiceFails(Gate::IsAudioInputMuted))
        return false;
    // WithInput would pass only the connection's state, but the answer also needs the widget's own
    // mute capability, so the input is checked here.
    return CheckChannel(channel) && WithWidget(device, codec, widget, [&](const TWidget& w) {
        if (input >= w.connections.size())
            return NotPresent();
        return (w.input.mute && w.connections[input].state.muted[channel]) || ReasonFailure("not muted");
    });
}

bool GetAudioFixedOutput(uint32_t& device, uint32_t& codec, uint32_t& widget)
{
    if (ServiceFails(Gate::GetAudioFixedOutput))
        return false;
    return Area().With([&](TAudioModel& model) {
        // The three outputs are left alone when there is no fixed output.
        return model.hasFixed ? AnswerAddress(model.fixed, device, codec, widget) : NotPresent();
    });
}

bool GetAudioJackOutput(uint32_t jack, uint32_t& device, uint32_t& codec, uint32_t& widget)
{
    if (ServiceFails(Gate::GetAudioJackOutput))
        return false;
    // Jacks are numbered from 0 in the order of the fixture, outputs and inputs each on their own.
    return Area().With([&](TAudioModel& model) { return AnswerJack(model.jackOutputs, jack, device, codec, widget); });
}

bool GetAudioJackInput(uint32_t jack, uint32_t& device, uint32_t& codec, uint32_t& widget)
{
    if (ServiceFails(Gate::GetAudioJackInput))
        return false;
    return Area().With([&](TAudioModel& model) { return AnswerJack(model.jackInputs, jack, device, codec, widget); });
}

bool GetAudioVolume(int32_t& left, int32_t& right)
{
    if (ServiceFails(Gate::GetAudioVolume))
        return false;
    // Reading succeeds even without a codec and then gives the stored values, unlike
    // SetAudioVolume, which fails.
    Area().With([&](TAudioModel& model) {
        left = model.volume[0];
        right = model.volume[1];
        return true;
    });
    return true;
}

bool SetAudioVolume(int32_t left, int32_t right)
{
    if (ServiceFails(Gate::SetAudioVolume))
        return false;
    return Area().With([&](TAudioModel& model) {
        if (model.codecs.empty())
            return NotPresent();
        // Each side is clamped by itself: any negative value is stored as -1 and anything above
        // 100 as 100, so -5 and 130 become -1 and 100.
        model.volume[0] = left < 0 ? -1 : std::min(left, 100);
        model.volume[1] = right < 0 ? -1 : std::min(right, 100);
        return true;
    });
}
