/*
 * Runs the peer network. advance, which tick calls, follows the group, opens the group directory
 * and the own view file, and publishes the view through a sequence lock. It scans at its own
 * period and forgets remotes that have gone silent. A scan reads the other maps' view files,
 * keeping their mappings while the device and inode stay the same. It also consumes the command
 * files addressed to this id, sorted into stamp and serial order, and removes old leftover files.
 * A command is sent as a temporary file that is renamed into place. Every file call is made
 * relative to the directory descriptor in listing, so it needs the network to be open.
 */
#include "core/Peers.h"

#include "core/PeerFiles.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

// These asserts pin the layout that both ends of a view file assume: PeerView is copied as 72
// four-byte words (288 / 4) starting at offset 16.
static_assert (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "peer files are little-endian and mapped as native words");
static_assert (sizeof (vantor::PeerView) == 288);
static_assert (offsetof (vantor::PeerView, colour) == 68);
static_assert (offsetof (vantor::PeerView, values) == 72);
static_assert (offsetof (vantor::PeerView, level) == 284);
static_assert (sizeof (vantor::Peers::Command) == 8);

namespace vantor
{
using namespace peerfiles;

namespace
{
constexpr std::size_t viewOffset = 16;
constexpr std::size_t viewWords = sizeof (PeerView) / 4;
// 8 bytes of stamp, 8 of serial, kind, index, two zero bytes and the 4 bits of the float, all
// little-endian (see encode).
constexpr std::size_t messageSize = 24;
// The longest name that command writes is "c-" + 16 + "-" + 16 + "-" + 20 digits = 56 characters.
constexpr std::size_t maxCommandName = 80;
constexpr std::uint8_t lastParameterIndex = numPeerValues - 1;
constexpr std::uint8_t numCommandKinds = 3;
constexpr std::time_t leftoverAge = 10; // seconds; older c- and t- files are removed

// These accessors match the Wire layout: sequence at 0, stamp at 8, view words at 16. They are
// only ever used through the __atomic builtins.
std::uint64_t* sequenceWord (unsigned char* bytes) { return reinterpret_cast<std::uint64_t*> (bytes); }
std::uint64_t* stampWord (unsigned char* bytes) { return reinterpret_cast<std::uint64_t*> (bytes + 8); }
std::uint32_t* viewWord (unsigned char* bytes) { return reinterpret_cast<std::uint32_t*> (bytes + viewOffset); }

// +0, -0, subnormals and normals up to 1; NaN, infinities and negatives fail.
bool isNormalised (float value) { return value >= 0.0f && value <= 1.0f; }

bool startsWith (std::string_view text, std::string_view prefix)
{
    return text.substr (0, prefix.size()) == prefix;
}

void putLittle (unsigned char* bytes, std::uint64_t value, int width)
{
    for (int i = 0; i < width; ++i)
        bytes[i] = (unsigned char) (value >> (8 * i));
}

// The highest byte is read first and shifted down, so bytes 01 02 with width 2 give 0x0201.
std::uint64_t getLittle (const unsigned char* bytes, int width)
{
    std::uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = (value << 8) | bytes[i];
    return value;
}

void encode (const Peers::Message& message, unsigned char* bytes)
{
    std::uint32_t valueBits = 0;
    // The float travels as its raw bits, so decode gets back exactly the same value.
    std::memcpy (&valueBits, &message.command.value, 4);
    putLittle (bytes, message.stamp, 8);
    putLittle (bytes + 8, message.serial, 8);
    bytes[16] = message.command.kind;
    bytes[17] = message.command.index;
    bytes[18] = bytes[19] = 0;
    putLittle (bytes + 20, valueBits, 4);
}

Peers::Message decode (const unsigned char* bytes)
{
    Peers::Message message;
    message.stamp = getLittle (bytes, 8);
    message.serial = getLittle (bytes + 8, 8);
    message.command.kind = bytes[16];
    message.command.index = bytes[17];
    const auto valueBits = (std::uint32_t) getLittle (bytes + 20, 4);
    std::memcpy (&message.command.value, &valueBits, 4);
    return message;
}

bool isValid (const Peers::Message& message, std::uint64_t now)
{
    const auto& command = message.command;
    // stamp <= now is tested first so that now - stamp cannot wrap. With now 5000 a stamp of 3000
    // passes and 2999 fails. The index must be 0 to 52, the value finite and the kind 0 to 2.
    return message.stamp <= now && now - message.stamp <= Peers::commandLifetime
           && command.index <= lastParameterIndex && std::isfinite (command.value)
           && command.kind < numCommandKinds;
}

bool isEarlier (const Peers::Message& a, const Peers::Message& b)
{
    // Equal stamps are ordered by serial.
    return a.stamp != b.stamp ? a.stamp < b.stamp : a.serial < b.serial;
}
} // namespace

//==============================================================================
void Peers::Wire::write (const PeerView& view, std::uint64_t stamp) noexcept
{
    std::uint32_t words[viewWords];
    // The view is copied into words first so that each store into the file is one aligned atomic
    // word.
    std::memcpy (words, &view, sizeof (words));

    auto* sequence = sequenceWord (bytes);
    const auto before = __atomic_load_n (sequence, __ATOMIC_SEQ_CST);
    // The sequence turns odd before any view word changes, so a reader that starts during the
    // write rejects it.
    __atomic_store_n (sequence, before | 1, __ATOMIC_SEQ_CST);

    auto* target = viewWord (bytes);
    for (std::size_t i = 0; i < viewWords; ++i)
        __atomic_store_n (target + i, words[i], __ATOMIC_SEQ_CST);

    __atomic_store_n (stampWord (bytes), stamp, __ATOMIC_SEQ_CST);
    // The sequence becomes even again and differs from before: 0 goes to 1 and then 2, and 4 goes
    // to 5 and then 6. Only a file that was never written reads 0.
    __atomic_store_n (sequence, (before & ~std::uint64_t { 1 }) + 2, __ATOMIC_SEQ_CST);
}

// Every load acquires, so no load of the copy can move past the closing sequence check.
bool Peers::Wire::read (Remote& remote) const noexcept
{
    auto* sequence = sequenceWord (bytes);
    const auto before = __atomic_load_n (sequence, __ATOMIC_ACQUIRE);
    if (before == 0 || (before & 1) != 0)
        return false;

    const auto stamp = __atomic_load_n (stampWord (bytes), __ATOMIC_ACQUIRE);
    std::uint32_t words[viewWords];
    const auto* source = viewWord (bytes);
    for (std::size_t i = 0; i < viewWords; ++i)
        words[i] = __atomic_load_n (source + i, __ATOMIC_ACQUIRE);

    // A changed sequence means a write overlapped the copy, and the words may mix two views.
    if (__atomic_load_n (sequence, __ATOMIC_ACQUIRE) != before)
        return false;

    std::memcpy (&remote.view, words, sizeof (words));
    remote.stamp = stamp;
    // The name comes from another process, so its last byte is forced to NUL.
    remote.view.name[sizeof (remote.view.name) - 1] = 0;
    // On false, remote is already overwritten, and the caller ignores it.
    return std::all_of (std::begin (remote.view.values), std::end (remote.view.values), isNormalised);
}

//==============================================================================
Peers::Peers (std::string ownId, bool publishing, std::string rootPath, Clock clockSource)
    : id (std::move (ownId)), root (std::move (rootPath)), publishes (publishing), clock (clockSource),
      user (::geteuid())
{
    // An invalid id leaves viewName empty, and open refuses such an id, so that empty name is
    // never used.
    if (isValidId (id))
        std::snprintf (viewName, sizeof (viewName), "v-%s", id.c_str());

    received.reserve (64);
}

Peers::~Peers()
{
    close();
}

std::string Peers::directoryFor (const std::string& rootPath, int group)
{
    // For example, an empty root, euid 1000 and group 3 give "/tmp/vantormap-v5-1000-3"; a root
    // "/r" gives "/r-3".
    const auto base = rootPath.empty() ? "/tmp/vantormap-v5-" + std::to_string (::geteuid()) : rootPath;
    return base + "-" + std::to_string (group);
}

int Peers::directoryFd() const noexcept
{
    // Valid only while open, because dirfd needs listing to be non-null.
    return ::dirfd (listing);
}

// The directory is checked on the descriptor that is then kept: no later step goes by its path,
// so a directory swapped or removed after this point is never followed.
bool Peers::open()
{
    if (isOpen() || currentGroup <= 0 || ! isValidId (id))
        return false;

    const auto directory = directoryFor (root, currentGroup);
    // EEXIST is accepted because the directory may have been made by another instance; its owner
    // and mode are checked below on the opened descriptor.
    if (::mkdir (directory.c_str(), 0700) != 0 && errno != EEXIST)
        return false;

    Descriptor directoryFile (::open (directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (! directoryFile || ! isPrivateDirectory (directoryFile.get(), user))
        return false;

    // On success fdopendir owns the descriptor, so it is released only after this call; on failure
    // Descriptor closes it.
    listing = ::fdopendir (directoryFile.get());
    if (listing == nullptr)
        return false;
    directoryFile.release();

    // close also undoes whatever createViewFile managed before it failed.
    if (publishes && ! createViewFile())
    {
        close();
        return false;
    }
    return true;
}

// The exclusive lock lives as long as the file: it tells readers that its owner is alive.
bool Peers::createViewFile()
{
    // O_EXCL makes creation fail if a file of this name already exists, rather than sharing it.
    viewFd = ::openat (directoryFd(), viewName, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (viewFd < 0)
        return false;

    // Set at once, so that close removes the file even if a later step here fails.
    ownsViewFile = true;
    // The new file is zero-filled to 304 bytes, so its sequence reads 0 until the first write.
    if (::flock (viewFd, LOCK_EX | LOCK_NB) != 0 || ::ftruncate (viewFd, (off_t) Wire::size) != 0)
        return false;

    void* mapped = ::mmap (nullptr, Wire::size, PROT_READ | PROT_WRITE, MAP_SHARED, viewFd, 0);
    if (mapped == MAP_FAILED)
        return false;

    wire = mapped;
    return true;
}

void Peers::close()
{
    // close resets every field, so it can run on a half-finished open or run twice.
    if (wire != nullptr)
        ::munmap (wire, Wire::size);

    // Unlinked while still locked, so no reader can take the lock of a file that is still listed.
    if (ownsViewFile)
        ::unlinkat (directoryFd(), viewName, 0);

    if (viewFd >= 0)
        ::close (viewFd);

    if (listing != nullptr)
        ::closedir (listing);

    listing = nullptr;
    viewFd = -1;
    ownsViewFile = false;
    wire = nullptr;
    // mappedViews is cleared together with remotes, so its keys stay within remotes.
    mappedViews.clear();
    youngLeftovers.clear();
    remotes.clear();
}

//==============================================================================
const std::vector<Peers::Message>& Peers::advance (int group, const PeerView& view)
{
    // The returned reference holds only this call's commands, and it is valid until the next call.
    received.clear();
    const auto now = clock();

    // A new group zeroes both timers, so the new group opens, writes and scans in this same call.
    if (group != currentGroup)
    {
        close();
        currentGroup = group;
        nextScan = nextWrite = 0;
    }

    if (group <= 0)
        return received;

    if (! isOpen())
    {
        // After a failed open, the next attempt waits for retryPeriod: a failure at 5000 retries
        // at 6000.
        if (now < nextScan)
            return received;

        if (! open())
        {
            nextScan = now + retryPeriod;
            return received;
        }
    }

    // wire is null for a non-publishing instance, so it never writes.
    if (wire != nullptr && now >= nextWrite)
    {
        // The next write is counted from now, not from the previous due time, so a late tick
        // pushes back the later writes.
        nextWrite = now + writePeriod;
        Wire (wire).write (view, now);
    }

    if (now >= nextScan)
    {
        nextScan = now + scanPeriod;
        scan (now);
    }

    // Runs on every call, even when no scan is due.
    forgetSilent (now);
    return received;
}

void Peers::forgetSilent (std::uint64_t now)
{
    for (auto entry = remotes.begin(); entry != remotes.end();)
    {
        // With silenceLimit 1000, a stamp of 4000 is kept up to now 5000 and dropped at 5001.
        if (now - entry->second.stamp <= silenceLimit)
        {
            ++entry;
            continue;
        }
        // Erasing the mapping along with the remote unmaps it and keeps the two maps' keys in
        // step.
        mappedViews.erase (entry->first);
        entry = remotes.erase (entry);
    }
}

// A directory that was removed is closed; the closed network reopens (and recreates it) on the
// next tick and then, while that fails, every second.
bool Peers::directoryRemoved() const noexcept
{
    struct stat status {};
    // st_nlink 0 means the directory was unlinked while this instance still had it open.
    return ::fstat (directoryFd(), &status) != 0 || status.st_nlink == 0;
}

void Peers::scan (std::uint64_t now)
{
    if (directoryRemoved())
    {
        close();
        nextScan = 0;
        return;
    }

    // 20 bytes holds "c-" + 16 + "-" + NUL.
    char ownCommandPrefix[20];
    std::snprintf (ownCommandPrefix, sizeof (ownCommandPrefix), "c-%s-", id.c_str());

    // scans numbers each scan, and every leftover seen in this scan is marked with that number.
    ++scans;
    // Wall time, because leftovers are judged by file modification times, not by the millisecond
    // clock.
    const auto wallNow = std::time (nullptr);
    ::rewinddir (listing);
    while (const auto* entry = ::readdir (listing))
    {
        const std::string_view name (entry->d_name);
        // Skips "." and any empty name; ".." matches none of the prefixes below.
        if (name.size() < 2)
            continue;

        // 18 is "v-" + 16; the instance's own view file is skipped.
        if (name.size() == 18 && startsWith (name, "v-") && name != viewName)
        {
            if (isValidId (name.substr (2)))
                readView (name.substr (2), now);
        }
        else if (startsWith (name, ownCommandPrefix))
        {
            Message message;
            if (name.size() <= maxCommandName && readMessage (entry->d_name, message))
                received.push_back (message);
        }
        else if ((startsWith (name, "c-") || startsWith (name, "t-")) && name.size() <= maxCommandName)
        {
            // These are command files for other targets and every temporary file.
            removeIfLeftover (entry->d_name, wallNow);
        }
    }

    forgetVanishedLeftovers();
    std::sort (received.begin(), received.end(), isEarlier);
}

// Every way out closes the file, and drops a mapping it made unless the view is stored, so files
// skipped on every scan cost nothing.
void Peers::readView (std::string_view peerId, std::uint64_t now)
{
    char name[19];
    // peerId has already passed isValidId, so the name is always 18 characters.
    std::snprintf (name, sizeof (name), "v-%.*s", (int) peerId.size(), peerId.data());

    struct stat status {};
    // Only a private regular file of exactly Wire::size bytes is read; any other file is skipped.
    const auto file = openPrivateFile (directoryFd(), name, O_RDONLY, user, (off_t) Wire::size, &status);
    if (! file)
        return;

    const auto known = mappedViews.find (peerId);
    // A kept mapping is reused only while the file is the same device and inode; a file replaced
    // under the same name gets a new mapping.
    const bool mapped = known != mappedViews.end() && known->second.device == status.st_dev && known->second.inode == status.st_ino;
    Mapping fresh = mapped ? Mapping() : Mapping (file.get(), Wire::size, PROT_READ);
    void* bytes = mapped ? known->second.mapping.get() : fresh.get();

    Remote remote;
    // A failed read, or a stamp ahead of now, skips this scan; a remote stored earlier stays until
    // it goes silent. A fresh mapping is dropped on return.
    if (bytes == nullptr || ! Wire (bytes).read (remote) || now < remote.stamp)
        return;

    // For example, now 5000 and stamp 4200 give 800 <= 1000, so the remote is stored.
    if (now - remote.stamp <= silenceLimit)
    {
        store (peerId, remote, status, std::move (fresh));
        return;
    }

    // Stale: if its lock can be taken, no live process owns it.
    if (::flock (file.get(), LOCK_EX | LOCK_NB) == 0)
        ::unlinkat (directoryFd(), name, 0);
}

// A new mapping (non-empty) replaces the one kept for this remote.
void Peers::store (std::string_view peerId, const Remote& remote, const struct stat& file, Mapping&& mapping)
{
    if (auto known = remotes.find (peerId); known != remotes.end())
        known->second = remote;
    else
        remotes.emplace (std::string (peerId), remote);

    // An empty mapping means the kept mapping was reused, and it stays.
    if (! mapping)
        return;

    // Assigning over a kept entry unmaps the old mapping through the Mapping move.
    if (auto known = mappedViews.find (peerId); known != mappedViews.end())
        known->second = { file.st_dev, file.st_ino, std::move (mapping) };
    else
        mappedViews.emplace (std::string (peerId), MappedView { file.st_dev, file.st_ino, std::move (mapping) });
}

// Every command file that opens is consumed once, valid or not. The clock is read after the file
// is, so a command renamed in just after the scan began is not taken for one from the future.
bool Peers::readMessage (const char* name, Message& message)
{
    // O_NONBLOCK keeps a FIFO from blocking the open, and O_NOFOLLOW refuses a link.
    Descriptor file (::openat (directoryFd(), name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (! file)
        return false;

    unsigned char bytes[messageSize];
    // The file must be private and exactly 24 bytes, and a single read must return all 24.
    const bool complete = isPrivateFile (file.get(), user, (off_t) messageSize)
                          && ::read (file.get(), bytes, messageSize) == (ssize_t) messageSize;
    file.reset();
    ::unlinkat (directoryFd(), name, 0);

    if (! complete)
        return false;

    message = decode (bytes);
    return isValid (message, clock());
}

void Peers::removeIfLeftover (const char* name, std::time_t wallNow)
{
    const auto known = youngLeftovers.find (std::string_view (name));
    // Mtime 100 is skipped through wall time 110 and checked again at 111.
    if (known != youngLeftovers.end() && wallNow - known->second.modified <= leftoverAge)
    {
        known->second.lastScan = scans;
        return;
    }

    struct stat status {};
    // AT_SYMLINK_NOFOLLOW stats a link itself, so a link is aged, and removed, as the link.
    const bool found = ::fstatat (directoryFd(), name, &status, AT_SYMLINK_NOFOLLOW) == 0;
    // A file that has already vanished loses its record, and nothing is removed.
    if (! found || wallNow - status.st_mtime > leftoverAge)
    {
        if (found)
            ::unlinkat (directoryFd(), name, 0);
        if (known != youngLeftovers.end())
            youngLeftovers.erase (known);
        return;
    }

    // Still young: the current mtime is recorded together with this scan's number.
    if (known != youngLeftovers.end())
        known->second = { status.st_mtime, scans };
    else
        youngLeftovers.emplace (name, YoungLeftover { status.st_mtime, scans });
}

void Peers::forgetVanishedLeftovers()
{
    // Any entry not marked in this scan is dropped, so the map holds only files still listed.
    for (auto entry = youngLeftovers.begin(); entry != youngLeftovers.end();)
        entry = entry->second.lastScan != scans ? youngLeftovers.erase (entry) : std::next (entry);
}

//==============================================================================
bool Peers::command (std::string_view target, Command command)
{
    // The target must be a known remote with a valid id, so %.16s prints all of it, and the
    // network must be open.
    if (remotes.find (target) == remotes.end() || ! isValidId (target) || ! isOpen())
        return false;

    // The first serial is 1. Because counter is never reset, this instance never repeats a file
    // name.
    const auto serial = ++counter;
    char temporaryName[64];
    char finalName[64];
    // 64 bytes fits the 56-character maximum.
    std::snprintf (temporaryName, sizeof (temporaryName), "t-%.16s-%s-%llu", target.data(), id.c_str(), (unsigned long long) serial);
    std::snprintf (finalName, sizeof (finalName), "c-%.16s-%s-%llu", target.data(), id.c_str(), (unsigned long long) serial);

    const int directoryDescriptor = directoryFd();
    // O_EXCL fails on an existing name instead of overwriting it.
    Descriptor file (::openat (directoryDescriptor, temporaryName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (! file)
        return false;

    unsigned char bytes[messageSize];
    // The stamp comes from the sender's clock, and the receiver tests it against its own clock
    // with commandLifetime.
    encode ({ clock(), serial, command }, bytes);
    const bool written = ::write (file.get(), bytes, messageSize) == (ssize_t) messageSize;
    file.reset();

    // The target only ever sees the final name, so it never reads a partial file.
    if (written && ::renameat (directoryDescriptor, temporaryName, directoryDescriptor, finalName) == 0)
        return true;

    ::unlinkat (directoryDescriptor, temporaryName, 0);
    // If the unlink above fails too, other instances' scans remove the t- file once it is older
    // than 10 s.
    return false;
}
} // namespace vantor
