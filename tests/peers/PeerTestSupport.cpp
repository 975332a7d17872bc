/*
 * Builds view and command file contents byte by byte at fixed little-endian offsets, so tests can
 * compare what Peers writes with an encoding that shares none of its structs, and decodes view
 * files the same way. viewCarrying puts one counter into every field of a view, and
 * carriesOneCounter checks that a copy holds a single write's counter, which exposes torn reads.
 * The rest are test helpers: a private temporary directory removed on destruction, file reads and
 * writes that don't follow symlinks, /proc counters, a forked child under another user id, a
 * hand-set clock, and a loop that ticks a Peers until a condition holds.
 */
#include "PeerTestSupport.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace peerstest
{
namespace
{
// Little-endian, low byte first: put(bytes, 0, 0x0102, 2) gives 02 01. offset + width must stay
// inside bytes.
void put (Bytes& bytes, std::size_t offset, std::uint64_t value, int width)
{
    for (int i = 0; i < width; ++i)
        bytes[offset + (std::size_t) i] = (unsigned char) (value >> (8 * i));
}

// The inverse of put: each byte is ORed into its place, low byte first.
std::uint64_t get (const Bytes& bytes, std::size_t offset, int width)
{
    std::uint64_t value = 0;
    for (int i = 0; i < width; ++i)
        value |= (std::uint64_t) bytes[offset + (std::size_t) i] << (8 * i);
    return value;
}

// memcpy keeps the exact bits, so -0.0f and 0.0f encode differently.
std::uint32_t bitsOf (float value)
{
    std::uint32_t bits;
    std::memcpy (&bits, &value, 4);
    return bits;
}

float floatOf (std::uint32_t bits)
{
    float value;
    std::memcpy (&value, &bits, 4);
    return value;
}

// Appends strerror(errno), so it must be called straight after the failing call, before anything
// else can change errno.
[[noreturn]] void fail (const std::string& what)
{
    throw std::runtime_error (what + ": " + std::strerror (errno));
}
} // namespace

// Offsets from the file's byte table: sequence 0, stamp 8, name 16, colour 84, values 88, level 300.
Bytes encodeView (const ViewRecord& record)
{
    // 304 bytes in all. The 65-byte name ends at 81, leaving 81–83 zero before colour. The 53
    // four-byte values end at 300, level is byte 300, and 301–303 stay zero.
    Bytes bytes (304, 0);
    put (bytes, 0, record.sequence, 8);
    put (bytes, 8, record.stamp, 8);
    std::copy (record.name.begin(), record.name.end(), bytes.begin() + 16);
    put (bytes, 84, record.colour, 4);
    for (std::size_t k = 0; k < record.values.size(); ++k)
        put (bytes, 88 + 4 * k, bitsOf (record.values[k]), 4);
    bytes[300] = record.level;
    return bytes;
}

// Reads the 65 name bytes starting at 16; the input must hold at least 301 bytes.
ViewRecord decodeView (const Bytes& bytes)
{
    ViewRecord record;
    record.sequence = get (bytes, 0, 8);
    record.stamp = get (bytes, 8, 8);
    std::copy (bytes.begin() + 16, bytes.begin() + 81, record.name.begin());
    record.colour = (std::uint32_t) get (bytes, 84, 4);
    for (std::size_t k = 0; k < record.values.size(); ++k)
        record.values[k] = floatOf ((std::uint32_t) get (bytes, 88 + 4 * k, 4));
    record.level = bytes[300];
    return record;
}

Bytes encodeMessage (std::uint64_t stamp, std::uint64_t serial, std::uint8_t kind, std::uint8_t index, float value)
{
    // 24 bytes: stamp at 0, serial at 8, kind at 16, index at 17, zeros at 18–19 and the value's
    // bits at 20.
    Bytes bytes (24, 0);
    put (bytes, 0, stamp, 8);
    put (bytes, 8, serial, 8);
    bytes[16] = kind;
    bytes[17] = index;
    put (bytes, 20, bitsOf (value), 4);
    return bytes;
}

ViewRecord recordNamed (const std::string& name, std::uint64_t stamp)
{
    ViewRecord record;
    record.stamp = stamp;
    // Names longer than 65 bytes are cut to 65, and shorter ones leave the rest zero. Values are
    // k/64 and level is 7; sequence and colour keep their defaults.
    std::copy (name.begin(), name.begin() + (long) std::min<std::size_t> (name.size(), 65), record.name.begin());
    for (std::size_t k = 0; k < record.values.size(); ++k)
        record.values[k] = (float) k / 64.0f;
    record.level = 7;
    return record;
}

vantor::PeerView viewCarrying (std::uint32_t k)
{
    vantor::PeerView view;
    // Ten digits with leading zeros: k = 42 gives "0000000042". Values are (k % 1000)/1000, and
    // level is k's low byte, so k = 300 gives 44.
    std::snprintf (view.name, sizeof (view.name), "%010u", k);
    view.colour = k;
    for (auto& value : view.values)
        value = (float) (k % 1000) / 1000.0f;
    view.level = (std::uint8_t) k;
    return view;
}

bool carriesOneCounter (const vantor::Peers::Remote& remote)
{
    // The writers pass k as the stamp too, so the stamp's low 32 bits name the counter the whole
    // view must carry. memcmp over the whole PeerView fails on any byte left by another write.
    const auto k = (std::uint32_t) remote.stamp;
    const auto expected = viewCarrying (k);
    return std::memcmp (&expected, &remote.view, sizeof (expected)) == 0;
}

//==============================================================================
TempRoot::TempRoot()
{
    // mkdtemp replaces the X's and creates the directory with mode 0700.
    char pattern[] = "/tmp/vantor-peers-test-XXXXXX";
    if (::mkdtemp (pattern) == nullptr)
        fail ("mkdtemp");
    basePath = pattern;
}

TempRoot::~TempRoot()
{
    std::error_code ignored;
    // Errors are ignored so the destructor never throws.
    std::filesystem::remove_all (basePath, ignored);
}

void writeFile (const std::string& path, const Bytes& bytes, mode_t mode)
{
    // O_EXCL fails on an existing name and O_NOFOLLOW fails on a symlink. fchmod then sets the
    // mode exactly, whatever the umask. A short write counts as a failure, and the descriptor is
    // closed before throwing.
    const int fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        fail ("create " + path);
    const bool written = ::write (fd, bytes.data(), bytes.size()) == (ssize_t) bytes.size();
    const bool moded = ::fchmod (fd, mode) == 0;
    ::close (fd);
    if (! written || ! moded)
        fail ("write " + path);
}

Bytes readFile (const std::string& path)
{
    Bytes bytes;
    // A missing or unopenable file gives an empty result, the same as an empty file. O_NONBLOCK
    // keeps the open from blocking on a FIFO, and reading stops at end of file or on an error.
    const int fd = ::open (path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return bytes;
    unsigned char chunk[512];
    for (ssize_t n; (n = ::read (fd, chunk, sizeof (chunk))) > 0;)
        bytes.insert (bytes.end(), chunk, chunk + n);
    ::close (fd);
    return bytes;
}

bool exists (const std::string& path)
{
    struct stat status {};
    // Uses lstat, so a symlink counts even when it dangles.
    return ::lstat (path.c_str(), &status) == 0;
}

mode_t modeOf (const std::string& path)
{
    struct stat status {};
    // The result includes the file type bits; it is 0 if the path is missing.
    return ::lstat (path.c_str(), &status) == 0 ? status.st_mode : 0;
}

std::vector<std::string> listDirectory (const std::string& path)
{
    std::vector<std::string> names;
    if (auto* dir = ::opendir (path.c_str()))
    {
        while (auto* entry = ::readdir (dir))
            if (std::strcmp (entry->d_name, ".") != 0 && std::strcmp (entry->d_name, "..") != 0)
                names.emplace_back (entry->d_name);
        ::closedir (dir);
    }
    // The names come back sorted, without . and ..; the list is empty if the directory can't be
    // opened.
    std::sort (names.begin(), names.end());
    return names;
}

void setAgeSeconds (const std::string& path, long seconds)
{
    // Sets both the access and modification times to the given number of seconds before now, on a
    // symlink itself rather than its target.
    const struct timespec times[2] { { std::time (nullptr) - seconds, 0 }, { std::time (nullptr) - seconds, 0 } };
    if (::utimensat (AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
        fail ("utimensat " + path);
}

int countOpenDescriptors()
{
    // The count includes the descriptor that opendir holds while listing.
    return (int) listDirectory ("/proc/self/fd").size();
}

int countMappingsOf (const std::string& pathPrefix)
{
    const auto bytes = readFile ("/proc/self/maps");
    const std::string maps (bytes.begin(), bytes.end());
    int count = 0;
    // Counts each maps line where the prefix follows a space, which is one per mapping.
    for (auto at = maps.find (" " + pathPrefix); at != std::string::npos; at = maps.find (" " + pathPrefix, at + 1))
        ++count;
    return count;
}

bool runAsUser (uid_t user, const std::function<bool()>& action)
{
    const pid_t child = ::fork();
    if (child == 0)
    {
        // The group is changed first, because once the user id is dropped the process may no
        // longer change its group. _exit skips the test framework's exit handlers in the child.
        const bool ok = ::setresgid (user, user, user) == 0 && ::setresuid (user, user, user) == 0 && action();
        ::_exit (ok ? 0 : 1);
    }
    int status = 0;
    // Returns false if fork fails, the wait fails, or the child is killed or exits with nonzero
    // status.
    return child > 0 && ::waitpid (child, &status, 0) == child && WIFEXITED (status) && WEXITSTATUS (status) == 0;
}

bool mayActAsAnotherUser()
{
    // Tried once per process; the probe file and its directory are removed when temp goes out of
    // scope.
    static const bool may = [] {
        const TempRoot temp;
        const auto probe = temp.base() + "/probe";
        writeFile (probe, {});
        return ::chown (probe.c_str(), spareUser, spareUser) == 0;
    }();
    return may;
}

std::uint64_t FakeClock::read()
{
    // set(100, 5) makes reads return 100, 105, 110; with a step of 0, every read returns the same
    // time.
    const auto time = now;
    now += step;
    return time;
}

void FakeClock::set (std::uint64_t time, std::uint64_t stepPerRead)
{
    now = time;
    step = stepPerRead;
}

bool tickUntil (vantor::Peers& peers, int group, const std::function<bool()>& done, int timeoutMs, int periodMs)
{
    const vantor::PeerView view;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    // done is checked after each tick, so a condition that already holds returns true after one
    // tick. At the deadline it returns false without a last check, and commands from the ticks are
    // discarded.
    while (std::chrono::steady_clock::now() < deadline)
    {
        peers.tick (group, view, [] (const vantor::Peers::Command&) {});
        if (done())
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (periodMs));
    }
    return false;
}
} // namespace peerstest
