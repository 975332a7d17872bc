// File-system pieces of the peer network: owned descriptors and mappings, the private-file test
// every peer file passes before use, and the id check that guards names read from a directory.
#pragma once

#include <cstddef>
#include <string_view>

#include <sys/stat.h>
#include <sys/types.h>

namespace vantor::peerfiles
{
// 16 characters, each 0-9 or a-f: the only ids ever put into a path.
bool isValidId (std::string_view id) noexcept;

// A descriptor closed on every way out of the scope that opened it.
class Descriptor
{
public:
    Descriptor() = default;
    explicit Descriptor (int descriptor) noexcept : fd (descriptor) {}
    Descriptor (Descriptor&& other) noexcept : fd (other.release()) {}
    Descriptor& operator= (Descriptor&& other) noexcept;
    Descriptor (const Descriptor&) = delete;
    Descriptor& operator= (const Descriptor&) = delete;
    ~Descriptor() { reset(); }

    explicit operator bool() const noexcept { return fd >= 0; }
    int get() const noexcept { return fd; }
    int release() noexcept;
    void reset() noexcept;

private:
    int fd = -1;
};

// A shared mapping of the first `size` bytes of a file, unmapped when it goes out of scope.
class Mapping
{
public:
    Mapping() = default;
    Mapping (int descriptor, std::size_t size, int protection) noexcept;
    Mapping (Mapping&& other) noexcept;
    Mapping& operator= (Mapping&& other) noexcept;
    Mapping (const Mapping&) = delete;
    Mapping& operator= (const Mapping&) = delete;
    ~Mapping() { reset(); }

    explicit operator bool() const noexcept { return bytes != nullptr; }
    void* get() const noexcept { return bytes; }
    void reset() noexcept;

private:
    void* bytes = nullptr;
    std::size_t length = 0;
};

// Peer files and directories are ours alone: owner `user`, no group or other permission bits.
bool isPrivateDirectory (int descriptor, uid_t user) noexcept;
bool isPrivateFile (int descriptor, uid_t user, off_t size, struct stat* status = nullptr) noexcept;

// Opens `name` inside `directory` without following a link or blocking on a FIFO, and keeps the
// descriptor only if it is a private regular file of exactly `size` bytes; `status` receives its
// fstat when given.
Descriptor openPrivateFile (int directory, const char* name, int access, uid_t user, off_t size,
                            struct stat* status = nullptr) noexcept;
} // namespace vantor::peerfiles
