// Seeded fuzz of the view-file and command-file readers: random bytes, sizes and modes. Run in the
// normal test and under AddressSanitizer/UBSan, where a read past the 304 mapped bytes is caught.
#include "PeerTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <random>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
using namespace peerstest;
using vantor::Peers;

const std::string ownId = "0123456789abcdef";
constexpr std::uint64_t now = 3'000'000;

struct Fuzzer
{
    std::mt19937_64 random { 20260514 };

    int below (int n) { return (int) (random() % (std::uint64_t) n); }
    bool chance (int percent) { return below (100) < percent; }

    float value()
    {
        const float specials[] = { std::nanf (""), std::numeric_limits<float>::infinity(), -0.0f, 1.0f, 1.0000001f, -1e-40f, 1e-40f, 2.0f };
        return chance (90) ? (float) below (1001) / 1000.0f : specials[below (8)];
    }

    std::uint64_t stamp() { return now - 1500 + (std::uint64_t) below (3000); }

    Bytes view()
    {
        ViewRecord record;
        const std::uint64_t sequences[] = { 0, 1, 2, 3, 1000, random() };
        record.sequence = sequences[below (6)];
        record.stamp = stamp();
        for (auto& c : record.name)
            c = (unsigned char) random();
        record.colour = (std::uint32_t) random();
        for (auto& v : record.values)
            v = chance (97) ? (float) below (1001) / 1000.0f : value();
        record.level = (std::uint8_t) random();
        return mangle (encodeView (record), 304);
    }

    Bytes message()
    {
        return mangle (encodeMessage (stamp(), random(), (std::uint8_t) below (5), (std::uint8_t) below (60), value()), 24);
    }

    // Mostly the right size with a few flipped bytes, sometimes any size.
    Bytes mangle (Bytes bytes, int size)
    {
        if (chance (10))
            bytes.resize ((std::size_t) below (2 * size + 2));
        for (int flips = chance (50) ? below (4) : 0; flips > 0 && ! bytes.empty(); --flips)
            bytes[(std::size_t) below ((int) bytes.size())] ^= (unsigned char) (1 + below (255));
        return bytes;
    }

    mode_t mode() { return chance (85) ? 0600 : (mode_t) below (01000); }

    std::string id()
    {
        std::string text (16, '0');
        for (auto& c : text)
            c = "0123456789abcdef"[below (16)];
        return text;
    }
};

bool isSound (const Peers::Remote& remote, std::uint64_t scanTime)
{
    for (const float v : remote.view.values)
        if (! (v >= 0.0f && v <= 1.0f))
            return false;
    return remote.view.name[64] == 0 && remote.stamp <= scanTime && scanTime - remote.stamp <= 1000;
}

// The exact 304 bytes on the heap: a read outside them is an AddressSanitizer error.
TEST (PeerFuzz, WireReadStaysInsideItsBytes)
{
    Fuzzer fuzz;
    for (int i = 0; i < 200000; ++i)
    {
        auto bytes = fuzz.view();
        bytes.resize (Peers::Wire::size);
        auto heapCopy = std::make_unique<unsigned char[]> (Peers::Wire::size);
        std::memcpy (heapCopy.get(), bytes.data(), bytes.size());

        Peers::Remote remote;
        if (! Peers::Wire (heapCopy.get()).read (remote))
            continue;
        const auto record = decodeView (bytes);
        ASSERT_TRUE (record.sequence != 0 && record.sequence % 2 == 0);
        ASSERT_EQ (remote.stamp, record.stamp);
        ASSERT_EQ (remote.view.name[64], 0);
        for (const float v : remote.view.values)
            ASSERT_TRUE (v >= 0.0f && v <= 1.0f);
    }
}

// Directories full of random view and command files: nothing crashes, only sound views become
// remotes, only valid commands reach the handler, and every own command file that opens is gone
// (one whose mode denies its owner reading opens for root alone).
TEST (PeerFuzz, ScansOfRandomFiles)
{
    Fuzzer fuzz;
    TempRoot temp;
    const auto directory = temp.directory (1);
    int stored = 0;
    int commands = 0;

    for (int round = 0; round < 300; ++round)
    {
        FakeClock::set (now);
        Peers peers (ownId, fuzz.chance (50), temp.root(), FakeClock::read);
        peers.tick (1, {}, [] (const Peers::Command&) {});

        std::vector<std::string> readableCommands;
        for (int k = fuzz.below (8); k > 0; --k)
            writeFile (directory + "/v-" + fuzz.id(), fuzz.view(), fuzz.mode());
        for (int k = fuzz.below (8); k > 0; --k)
        {
            const auto path = directory + "/c-" + ownId + "-" + fuzz.id() + "-" + std::to_string (round * 10 + k);
            writeFile (path, fuzz.message(), fuzz.mode());
            if (::access (path.c_str(), R_OK) == 0)
                readableCommands.push_back (path);
        }

        FakeClock::set (now + 85);
        peers.tick (1, {}, [&] (const Peers::Command& command) {
            ++commands;
            EXPECT_LT (command.kind, 3);
            EXPECT_LE (command.index, 52);
            EXPECT_TRUE (std::isfinite (command.value));
        });

        for (const auto& [id, remote] : peers.remotes)
        {
            ++stored;
            EXPECT_TRUE (isSound (remote, now + 85)) << id;
        }
        for (const auto& path : readableCommands)
            EXPECT_FALSE (exists (path)) << path;

        peers.close();
        std::filesystem::remove_all (directory);
    }
    std::printf ("%d views stored, %d commands handled\n", stored, commands);
    EXPECT_GT (stored, 0);
    EXPECT_GT (commands, 0);
}
} // namespace
