/*
 * Drives the audio queries against a fixture text and against an empty host tree. Widget() and
 * Volume() fold many separate query results into one string, so a single comparison covers a whole
 * widget or both volume channels. Output variables start at values the fixture does not produce,
 * which shows whether a query wrote them. The fixture test reads widgets, codecs and jacks first
 * and then changes the volume step by step; the host test expects no devices and no volume.
 */
#include "kernel/audio.h"

#include "hardware_machine.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A widget as its queries answer: type, text, output amplifier, input
// amplifier, connections with their input states, selected input.
std::string Widget(uint32_t d, uint32_t c, uint32_t w)
{
    // Starts at 9 so that "none 0" for an absent widget proves the failed query still cleared the
    // type.
    uint8_t type = 9;
    // Room for seven characters and the terminator, so "Mixer with a long text" comes back cut to
    // "Mixer w".
    char text[8];
    if (!GetAudioWidget(d, c, w, type, text, sizeof text))
        return "none " + std::to_string(type);
    int32_t low = 0, high = 0, left = 0, right = 0;
    std::string s = std::to_string(type) + " '" + text + "' out";
    GetAudioOutputRange(d, c, w, low, high);
    // Channel 1 is left and channel 0 is right: "gain -24 0 muted right" reads back as -24/0m.
    GetAudioOutputGain(d, c, w, 1, left);
    GetAudioOutputGain(d, c, w, 0, right);
    s += (HasAudioOutputMute(d, c, w) ? " mute" : "") + std::string(" ") + std::to_string(low) + ".."
       + std::to_string(high) + " " + std::to_string(left) + (IsAudioOutputMuted(d, c, w, 1) ? "m" : "") + "/"
       + std::to_string(right) + (IsAudioOutputMuted(d, c, w, 0) ? "m" : "");
    GetAudioInputRange(d, c, w, low, high);
    s += " in" + std::string(HasAudioInputMute(d, c, w) ? " mute " : " ") + std::to_string(low) + ".."
       + std::to_string(high) + " [";
    // The array holds two connections, and the loop below trusts the count. The query must
    // therefore lower 99 to at most the capacity passed to it, or the loop would read past the
    // array.
    uint32_t connections[2] = {0, 0}, count = 99, selected = 0;
    GetAudioConnections(d, c, w, count, connections, 2);
    for (uint32_t i = 0; i < count; ++i) {
        GetAudioInputGain(d, c, w, i, 1, left);
        GetAudioInputGain(d, c, w, i, 0, right);
        s += (i ? " " : "") + std::to_string(connections[i]) + "=" + std::to_string(left)
           + (IsAudioInputMuted(d, c, w, i, 1) ? "m" : "") + "/" + std::to_string(right)
           + (IsAudioInputMuted(d, c, w, i, 0) ? "m" : "");
    }
    GetAudioSelectedInput(d, c, w, selected);
    return s + "] sel " + std::to_string(selected);
}

std::string Volume()
{
    int32_t left = 7, right = 7;
    GetAudioVolume(left, right);
    return std::to_string(left) + "/" + std::to_string(right);
}

class AudioTest : public HardwareMachine {};

TEST_F(AudioTest, FixtureWidgetsJacksAndVolume)
{
    UseFixture("[audio]\nfixed = 0 0 20\njack.output = 0 0 21\njack.output = 1 0 5\njack.input = 0 0 24\n"
               "[audio.codec]\naddress = 0 0\nvendor = 0x10EC\nid = 0x0662\n"
               "[audio.codec]\naddress = 1 2\n"
               "[audio.widget]\naddress = 0 0 20\ntype = 3\ntext = Mixer with a long text\n"
               "output = mute range -296 0 gain -24 0 muted right\ninput = mute range 0 12\n"
               "connection = 12\nconnection = 13 muted both\nconnection = 14 gain 12 8 muted left\n"
               "[audio.widget]\naddress = 0 0 22\ntype = 4\nconnection = 20\nconnection = 21\nselected = 1\n"
               "[audio.widget]\naddress = 0 0 23\noutput = bogus\n");
    // Three connections are declared but only the first two fit. The output gain and its mute stay
    // independent: the right channel is muted at gain 0 while the left plays at -24.
    EXPECT_EQ(Widget(0, 0, 20), "3 'Mixer w' out mute -296..0 -24/0m in mute 0..12 [12=0/0 13=0m/0m] sel 0");
    EXPECT_EQ(Widget(0, 0, 22), "4 '' out 0..0 0/0 in 0..0 [20=0/0 21=0/0] sel 1");
    // An output line that cannot be parsed leaves the amplifier at zero without a mute, but the
    // widget itself still exists, unlike widget 21 below.
    EXPECT_EQ(Widget(0, 0, 23), "0 '' out 0..0 0/0 in 0..0 [] sel 0");
    EXPECT_EQ(Widget(0, 0, 21), "none 0");
    uint32_t count = 0, d = 9, c = 9, w = 9;
    EXPECT_TRUE(GetAudioDeviceCount(count));
    EXPECT_EQ(count, 2u);
    // Counts reach up to the highest address, not the number of sections: device 1 describes only
    // codec 2, which gives 3.
    EXPECT_TRUE(GetAudioCodecCount(1, count));
    EXPECT_EQ(count, 3u);
    uint16_t vendor = 0, id = 0;
    EXPECT_TRUE(GetAudioCodecId(0, 0, vendor, id));
    EXPECT_EQ(vendor, 0x10EC);
    EXPECT_EQ(id, 0x0662);
    // Codec 0 of device 1 lies within that count but is not described, so it has no id.
    EXPECT_FALSE(GetAudioCodecId(1, 0, vendor, id));
    EXPECT_TRUE(GetAudioFixedOutput(d, c, w));
    EXPECT_EQ(w, 20u);
    EXPECT_TRUE(GetAudioJackOutput(1, d, c, w));
    EXPECT_EQ(d, 1u);
    EXPECT_FALSE(GetAudioJackOutput(2, d, c, w));
    EXPECT_TRUE(GetAudioJackInput(0, d, c, w));
    EXPECT_EQ(w, 24u);

    EXPECT_EQ(Volume(), "100/100");
    struct Case {
        int32_t left, right;
        // Each setting replaces both channels. Values above 100 become 100 and those below -1
        // become -1, so 150/-7 reads back as 100/-1.
        const char* volume;
    } settings[] = {{40, 40, "40/40"}, {30, -1, "30/-1"}, {150, -7, "100/-1"}};
    for (const auto& s : settings) {
        EXPECT_TRUE(SetAudioVolume(s.left, s.right));
        EXPECT_EQ(Volume(), s.volume);
    }
}

TEST_F(AudioTest, HostHasNoAudio)
{
    UseHostRoot();
    uint32_t count = 7;
    EXPECT_TRUE(GetAudioDeviceCount(count));
    EXPECT_EQ(count, 0u);
    // Volume() starts both channels at 7, so -1 here was written by the query.
    EXPECT_EQ(Volume(), "-1/-1");
    EXPECT_FALSE(SetAudioVolume(50, 50));
    EXPECT_EQ(Volume(), "-1/-1");
}

} // namespace
