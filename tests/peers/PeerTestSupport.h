// What the peer tests share: private temporary roots, an encoding of the file layouts written from
// the byte tables (independent of the production structs), file helpers, a replaceable clock and
// child processes.
#pragma once

#include "ChildProcess.h"
#include "core/Peers.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace peerstest
{
using testsupport::ChildProcess;
using Bytes = std::vector<unsigned char>;

constexpr uid_t spareUser = 65534;

// Ids the tests give their instances.
inline const std::string firstId = "0123456789abcdef";
inline const std::string secondId = "fedcba9876543210";
inline const std::string thirdId = "1111111111111111";

// The view file as its byte table gives it.
struct ViewRecord
{
    std::uint64_t sequence = 2;
    std::uint64_t stamp = 0;
    std::array<unsigned char, 65> name {};
    std::uint32_t colour = 0xFFA18CEF;
    std::array<float, 53> values {};
    std::uint8_t level = 0;
};

Bytes encodeView (const ViewRecord& record);
ViewRecord decodeView (const Bytes& bytes);
Bytes encodeMessage (std::uint64_t stamp, std::uint64_t serial, std::uint8_t kind, std::uint8_t index, float value);
ViewRecord recordNamed (const std::string& name, std::uint64_t stamp);

// A view whose every field carries the counter k, so a mixed copy shows.
vantor::PeerView viewCarrying (std::uint32_t k);
bool carriesOneCounter (const vantor::Peers::Remote& remote);

// A fresh directory under /tmp; group directories are root() + "-" + group. Removed at the end.
class TempRoot
{
public:
    TempRoot();
    ~TempRoot();
    TempRoot (const TempRoot&) = delete;
    TempRoot& operator= (const TempRoot&) = delete;

    const std::string& base() const { return basePath; }
    std::string root() const { return basePath + "/g"; }
    std::string directory (int group) const { return root() + "-" + std::to_string (group); }

private:
    std::string basePath;
};

void writeFile (const std::string& path, const Bytes& bytes, mode_t mode = 0600);
Bytes readFile (const std::string& path);
bool exists (const std::string& path);
std::vector<std::string> listDirectory (const std::string& path);
void setAgeSeconds (const std::string& path, long seconds);
int countOpenDescriptors();
int countMappingsOf (const std::string& pathPrefix); // mappings of files under the prefix
mode_t modeOf (const std::string& path);

// Runs `action` in a child process under another user id and waits for it; true if it succeeded.
bool runAsUser (uid_t user, const std::function<bool()>& action);

// Whether this process may give a file to another user and act as one (root may): a chown of a
// fresh file to spareUser is tried once.
bool mayActAsAnotherUser();

// First thing in a test that makes another user's files or runs as another user: as a user
// without root such a test skips, with the reason.
#define PEERS_TEST_NEEDS_ANOTHER_USER()                                                                    \
    if (! peerstest::mayActAsAnotherUser())                                                                \
    GTEST_SKIP() << "needs root: makes files owned by another user (CI runs the tests as root)"

// The clock given to the Peers under test: returns `now` and then advances it by `step`.
struct FakeClock
{
    static inline std::uint64_t now = 1'000'000;
    static inline std::uint64_t step = 0;
    static std::uint64_t read();
    static void set (std::uint64_t time, std::uint64_t stepPerRead = 0);
};

// Runs ticks of the given network every `periodMs` until `done` or `timeoutMs`; true when done.
bool tickUntil (vantor::Peers& peers, int group, const std::function<bool()>& done, int timeoutMs, int periodMs = 33);
} // namespace peerstest
