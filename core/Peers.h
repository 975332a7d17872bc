// The peer network: the instances of one group, in any number of processes of one user, find each
// other through a private directory. Every map publishes its PeerView in a memory-mapped view file;
// every instance reads the others' views and sends them commands as small files renamed into place.
#pragma once

#include "core/Clock.h"
#include "core/PeerFiles.h"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <dirent.h>
#include <sys/types.h>

namespace vantor
{
constexpr int numPeerValues = 53;

// What a map publishes about itself; 288 bytes, copied as 72 words through the view file.
struct PeerView
{
    static constexpr std::uint32_t unsetColour = 0xFFA18CEF;

    char name[65] {};                   // UTF-8, NUL-terminated
    std::uint8_t namePadding[3] {};
    std::uint32_t colour = unsetColour; // ARGB
    float values[numPeerValues] {};     // normalised parameter values in peer parameter order
    std::uint8_t level = 0;             // activity 0 to 255
    std::uint8_t levelPadding[3] {};
};

class Peers
{
public:
    // The copy kept of another map: its view and the stamp of the write it came from.
    struct Remote
    {
        PeerView view;
        std::uint64_t stamp = 0;
    };

    struct Command
    {
        enum Kind : std::uint8_t { SetValue = 0, Undo = 1, Redo = 2 };

        static Command setValue (int index, float value) { return { SetValue, (std::uint8_t) index, {}, value }; }
        static Command undo() { return { Undo, 0, {}, 0.0f }; }
        static Command redo() { return { Redo, 0, {}, 0.0f }; }

        std::uint8_t kind = SetValue;
        std::uint8_t index = 0;  // peer parameter index 0 to 52, 0 for Undo and Redo
        std::uint8_t padding[2] {};
        float value = 0.0f;      // normalised value for SetValue, 0 otherwise
    };

    struct Message
    {
        std::uint64_t stamp = 0;  // sender's clock when it wrote the file
        std::uint64_t serial = 0; // sender's command counter
        Command command;
    };

    // The 304 mapped bytes of a view file: a single-writer sequence lock around a PeerView.
    // Offset 0 is the sequence (0 never written, odd while a write is in progress), 8 the stamp
    // of the last write, 16 the view as 72 words. Readers in other processes never lock.
    class Wire
    {
    public:
        static constexpr std::size_t size = 304;

        explicit Wire (void* mappedBytes) noexcept : bytes (static_cast<unsigned char*> (mappedBytes)) {}

        void write (const PeerView& view, std::uint64_t stamp) noexcept;

        // A consistent copy of a complete write with every value in 0 to 1, or false; no retry.
        bool read (Remote& remote) const noexcept;

    private:
        unsigned char* bytes;
    };

    using Remotes = std::map<std::string, Remote, std::less<>>;
    using Clock = std::uint64_t (*)();

    // Timing of the driver, in milliseconds of the shared clock.
    static constexpr std::uint64_t writePeriod = 65;
    static constexpr std::uint64_t scanPeriod = 85;
    static constexpr std::uint64_t retryPeriod = 1000;
    static constexpr std::uint64_t silenceLimit = 1000;
    static constexpr std::uint64_t commandLifetime = 2000;

    // `id`: 16 lower-case hex characters. `publishes`: true for a map, which owns a view file;
    // false for a send, which only reads and sends. `root`: base of the group directories, empty
    // for "/tmp/vantormap-v5-" + euid. `clock`: the shared millisecond clock, replaceable in tests.
    Peers (std::string id, bool publishes, std::string root = {}, Clock clock = nowMs);
    ~Peers();
    Peers (const Peers&) = delete;
    Peers& operator= (const Peers&) = delete;

    // The one periodic entry, 30 times a second from the owner's timer on the message thread:
    // follows `group` (0 and below: closed, private), publishes `view` at most every 65 ms, scans
    // at most every 85 ms and then calls `handler (const Command&)` for each command received, in
    // stamp and serial order. Makes no system call when nothing is due. The handler may call
    // `command` but not `tick`.
    template <typename Handler>
    void tick (int group, const PeerView& view, Handler&& handler)
    {
        for (const auto& message : advance (group, view))
            handler (message.command);
    }

    // Writes one command for a map currently in `remotes`; true when it is in place.
    bool command (std::string_view target, Command command);

    // Normally called by `tick`: opens the directory of the group `tick` was last given (and the
    // own view file when publishing; false before any positive group), or closes everything,
    // removing the own view file and forgetting remotes.
    bool open();
    void close();

    bool isOpen() const noexcept { return listing != nullptr; }
    // Open and following `group`: the remotes are that group's maps.
    bool isOpenFor (int group) const noexcept { return isOpen() && currentGroup == group; }

    static std::string directoryFor (const std::string& root, int group);

    const std::string id;
    const std::string root;
    const bool publishes;

    // The live maps of the group by id; filled by `tick` only, read by the panels.
    Remotes remotes;

private:
    const std::vector<Message>& advance (int group, const PeerView& view);
    void scan (std::uint64_t now);
    bool directoryRemoved() const noexcept;
    void readView (std::string_view peerId, std::uint64_t now);
    void store (std::string_view peerId, const Remote& remote, const struct stat& file, peerfiles::Mapping&& mapping);
    bool readMessage (const char* name, Message& message);
    void removeIfLeftover (const char* name, std::time_t wallNow);
    void forgetVanishedLeftovers();
    void forgetSilent (std::uint64_t now);
    bool createViewFile();
    int directoryFd() const noexcept;

    const Clock clock;
    const uid_t user;
    char viewName[19] {};            // "v-" + id
    DIR* listing = nullptr;          // the group directory, opened once; every file operation is relative to it
    int viewFd = -1;                 // own view file, locked exclusively while it exists
    bool ownsViewFile = false;
    void* wire = nullptr;            // own mapped view file
    int currentGroup = -1;
    std::uint64_t nextScan = 0;
    std::uint64_t nextWrite = 0;
    std::uint64_t counter = 0;       // serial of the last command sent; never reset
    std::vector<Message> received;   // commands of the last scan, reused so a scan does not allocate

    // Each remote's view file stays mapped while the remote is known and its file is the same
    // inode, so a scan costs an open and an fstat per map, not a new mapping every time.
    struct MappedView
    {
        dev_t device;
        ino_t inode;
        peerfiles::Mapping mapping;
    };
    std::map<std::string, MappedView, std::less<>> mappedViews; // keys are always also in remotes

    // Other instances' command and temporary files found young, with the modification time they
    // had: each is looked at again only once that time is over 10 s ago, so a scan does not stat
    // every one of them. Removal always follows a fresh lstat; this only spares the early ones.
    struct YoungLeftover
    {
        std::time_t modified;
        std::uint64_t lastScan;
    };
    std::map<std::string, YoungLeftover, std::less<>> youngLeftovers;
    std::uint64_t scans = 0;
};
} // namespace vantor
