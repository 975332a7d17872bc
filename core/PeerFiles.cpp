/*
 * Implements the owning wrappers and file checks: Descriptor and Mapping each hold one POSIX
 * descriptor or one shared mmap and give it back in reset, and a move hands it over and leaves the
 * source empty. The private tests run fstat on a descriptor that is already open, so what passes
 * the check is the object that will be used. openPrivateFile joins openat and that test, and drops
 * the descriptor when the test fails.
 */
#include "core/PeerFiles.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantor::peerfiles
{
bool isValidId (std::string_view id) noexcept
{
    // The length is checked first: "0123456789abcdef" passes, while a 15-character id or one with
    // an upper-case 'A' fails.
    if (id.size() != 16)
        return false;

    for (const char c : id)
        if (! ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;

    return true;
}

Descriptor& Descriptor::operator= (Descriptor&& other) noexcept
{
    // Without this guard, reset would close the very descriptor that is about to be taken back
    // from itself.
    if (this != &other)
    {
        reset();
        // release leaves other at -1, so its destructor closes nothing.
        fd = other.release();
    }
    return *this;
}

int Descriptor::release() noexcept
{
    const int released = fd;
    fd = -1;
    return released;
}

void Descriptor::reset() noexcept
{
    if (fd >= 0)
        ::close (fd);
    fd = -1;
}

Mapping::Mapping (int descriptor, std::size_t size, int protection) noexcept
{
    void* mapped = ::mmap (nullptr, size, protection, MAP_SHARED, descriptor, 0);
    // On failure bytes stays null, so the object tests false and reset unmaps nothing.
    if (mapped != MAP_FAILED)
    {
        bytes = mapped;
        length = size;
    }
}

Mapping::Mapping (Mapping&& other) noexcept : bytes (other.bytes), length (other.length)
{
    // Clearing bytes is enough, because reset only unmaps when bytes is non-null.
    other.bytes = nullptr;
}

Mapping& Mapping::operator= (Mapping&& other) noexcept
{
    if (this != &other)
    {
        reset();
        bytes = other.bytes;
        length = other.length;
        other.bytes = nullptr;
    }
    return *this;
}

void Mapping::reset() noexcept
{
    if (bytes != nullptr)
        ::munmap (bytes, length);
    bytes = nullptr;
}

namespace
{
bool isPrivate (const struct stat& status, uid_t user) noexcept
{
    // 077 masks the group and other rwx bits: mode 0600 passes, 0640 fails.
    return status.st_uid == user && (status.st_mode & 077) == 0;
}
} // namespace

bool isPrivateDirectory (int descriptor, uid_t user) noexcept
{
    struct stat status {};
    return ::fstat (descriptor, &status) == 0 && S_ISDIR (status.st_mode) && isPrivate (status, user);
}

bool isPrivateFile (int descriptor, uid_t user, off_t size, struct stat* status) noexcept
{
    struct stat own {};
    // A caller that does not want the stat result passes null, and a local buffer is used instead.
    auto& checked = status != nullptr ? *status : own;
    return ::fstat (descriptor, &checked) == 0 && S_ISREG (checked.st_mode) && isPrivate (checked, user)
           && checked.st_size == size;
}

Descriptor openPrivateFile (int directory, const char* name, int access, uid_t user, off_t size, struct stat* status) noexcept
{
    // When openat fails, file already holds -1 and is returned empty as it is.
    Descriptor file (::openat (directory, name, access | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (file && ! isPrivateFile (file.get(), user, size, status))
        file.reset();
    return file;
}
} // namespace vantor::peerfiles
