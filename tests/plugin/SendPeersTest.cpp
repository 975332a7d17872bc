// Vantor Send as a silent reader of its group, on real files under this test's own peer root:
// it lists exactly the live Maps of its group, never publishes, consumes commands sent to it
// without effect, and goes quiet in group 0.
#include "ProcessorHarness.h"
#include "ui/ProcessorBase.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sys/stat.h>

using namespace testing_support;

namespace
{
std::string groupPrefix()
{
    return peerRoot().getChildFile ("group").getFullPathName().toStdString();
}

// A stand-in for a Map of `group`: publishes a view through the network code itself.
struct PublishingPeer
{
    PublishingPeer (std::string id, int groupNumber) : peers (std::move (id), true, groupPrefix()), group (groupNumber) {}
    void tick() { peers.tick (group, view, [] (const vantor::Peers::Command&) {}); }

    vantor::Peers peers;
    vantor::PeerView view;
    int group;
};

std::set<std::string> listed (juce::AudioProcessor& send)
{
    std::set<std::string> ids;
    for (const auto& [id, remote] : base (send).peers->remotes)
        ids.insert (id);
    return ids;
}

// Runs the Send's timers and the stand-ins' ticks together until `condition` holds.
bool runUntil (const std::vector<PublishingPeer*>& maps, const std::function<bool()>& condition)
{
    return pumpUntil ([&] {
        for (auto* map : maps)
            map->tick();
        return condition();
    });
}

using Ids = std::set<std::string>;
} // namespace

TEST (SendPeers, ListsExactlyTheLiveMapsOfItsGroupAndNeverPublishes)
{
    auto send = createProcessor();
    base (*send).mapGroup = 3;
    PublishingPeer first ("00000000000000a1", 3), second ("00000000000000a2", 3), elsewhere ("00000000000000b1", 4);
    const std::vector<PublishingPeer*> all { &first, &second, &elsewhere };
    EXPECT_TRUE (runUntil (all, [&] { return listed (*send) == Ids { "00000000000000a1", "00000000000000a2" }; }));

    const auto directory = juce::File (groupPrefix() + "-3");
    EXPECT_FALSE (directory.getChildFile ("v-" + base (*send).instanceId).exists());
    EXPECT_EQ (directory.getNumberOfChildFiles (juce::File::findFiles), 2);

    // A Map that stops writing is dropped.
    EXPECT_TRUE (runUntil ({ &first }, [&] { return listed (*send) == Ids { "00000000000000a1" }; }));

    base (*send).mapGroup = 0;
    EXPECT_TRUE (runUntil ({ &first }, [&] { return listed (*send).empty(); }));
}

TEST (SendPeers, ConsumesCommandsAddressedToItWithoutEffect)
{
    auto send = createProcessor();
    base (*send).mapGroup = 6;
    PublishingPeer map ("00000000000000c1", 6);
    ASSERT_TRUE (runUntil ({ &map }, [&] { return ! listed (*send).empty(); }));

    // The Map's side writes a command for the Send as it would for any instance it lists.
    const auto directory = juce::File (groupPrefix() + "-6");
    const auto name = "c-" + base (*send).instanceId + "-00000000000000c1-1";
    const auto state = saveState (*send);
    {
        struct
        {
            std::uint64_t stamp, serial;
            std::uint8_t kind, index, padding[2];
            float value;
        } message { vantor::nowMs(), 1, 0, 3, {}, 1.0f };
        static_assert (sizeof (message) == 24);
        std::ofstream file (directory.getChildFile (name).getFullPathName().toStdString(), std::ios::binary);
        file.write (reinterpret_cast<const char*> (&message), sizeof (message));
    }
    ::chmod (directory.getChildFile (name).getFullPathName().toRawUTF8(), 0600);

    EXPECT_TRUE (runUntil ({ &map }, [&] { return ! directory.getChildFile (name).exists(); }));
    EXPECT_EQ (saveState (*send), state);
}
