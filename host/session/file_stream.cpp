/*
 * Gives a file on disk the stream interface, over one position and a few cached windows. openFile
 * checks that the path is a regular file and takes its size; afterwards reads look for a window
 * holding the position, refill the least recently used one when none does, or bypass them when
 * much is wanted. Writes go straight to the file and empty the windows. Handle hides the
 * platform's calls, and as each transfer names its own offset, the system's file pointer plays no
 * part.
 */
#include "host/session/file_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>

#include "host/support/utf8_names.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "host/session/stream_position.h"

namespace {
// Must stay a power of two: fill rounds a position down by masking with this size less one.
constexpr uint32_t WINDOW_SIZE = 64 * 1024;
}

// The platform's file, read and written at explicit offsets.
struct FileStream::Handle {
#if defined(_WIN32)
    HANDLE file = INVALID_HANDLE_VALUE;
    ~Handle()
    {
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    }
    // Transfers up to count bytes at offset; returns the bytes moved.
    static OVERLAPPED at(uint64_t offset)
    {
        // The offset is split into two 32-bit halves; 5 GiB becomes OffsetHigh 1 and Offset
        // 0x40000000.
        OVERLAPPED position{};
        position.Offset = static_cast<DWORD>(offset);
        position.OffsetHigh = static_cast<DWORD>(offset >> 32);
        return position;
    }
    uint32_t readAt(uint64_t offset, void* buffer, uint32_t count)
    {
        OVERLAPPED position = at(offset);
        DWORD done = 0;
        // A read that starts at the file's end fails here rather than succeeding with nothing, so
        // both cases come back as 0.
        return ReadFile(file, buffer, count, &done, &position) ? done : 0;
    }
    uint32_t writeAt(uint64_t offset, const void* buffer, uint32_t count)
    {
        OVERLAPPED position = at(offset);
        DWORD done = 0;
        return WriteFile(file, buffer, count, &done, &position) ? done : 0;
    }
#else
    int fd = -1;
    ~Handle()
    {
        if (fd >= 0) ::close(fd);
    }
    uint32_t readAt(uint64_t offset, void* buffer, uint32_t count)
    {
        uint32_t done = 0;
        // pread may move fewer bytes than asked, so it is repeated from where it stopped. A
        // signal's interruption is tried again; the end of the file or an error ends the loop with
        // what was read so far.
        while (done < count) {
            const ssize_t n = ::pread(fd, static_cast<char*>(buffer) + done, count - done,
                                      static_cast<off_t>(offset + done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<uint32_t>(n);
        }
        return done;
    }
    uint32_t writeAt(uint64_t offset, const void* buffer, uint32_t count)
    {
        uint32_t done = 0;
        while (done < count) {
            const ssize_t n = ::pwrite(fd, static_cast<const char*>(buffer) + done, count - done,
                                       static_cast<off_t>(offset + done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<uint32_t>(n);
        }
        return done;
    }
#endif
};

std::unique_ptr<FileStream> FileStream::openFile(const std::string& path, uint32_t mode,
                                                 std::string& error)
{
    // Owned from the start, so that each early return below closes whatever was opened.
    auto handle = std::make_unique<Handle>();
    uint64_t size = 0;
#if defined(_WIN32)
    const DWORD access = mode == 0 ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
    const DWORD disposition = mode == 3 ? CREATE_ALWAYS : mode == 2 ? OPEN_ALWAYS : OPEN_EXISTING;
    // Sharing for reading only: while the stream is open, other opens that ask to write are
    // refused.
    handle->file = CreateFileW(utf16FromUtf8(path).c_str(), access, FILE_SHARE_READ, nullptr,
                               disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle->file == INVALID_HANDLE_VALUE) {
        const DWORD failure = GetLastError();  // before the message's allocations
        error = "cannot open " + path + " (error " + std::to_string(failure) + ")";
        return nullptr;
    }
    // Pipes and devices open as files do; only a file on disk is read.
    if (GetFileType(handle->file) != FILE_TYPE_DISK) {
        error = "not a regular file: " + path;
        return nullptr;
    }
    LARGE_INTEGER length;
    if (!GetFileSizeEx(handle->file, &length)) {
        error = "cannot size " + path;
        return nullptr;
    }
    size = static_cast<uint64_t>(length.QuadPart);
#else
    // Checked before opening: opening a named pipe waits for a writer, a device may not
    // answer. A file the create modes are about to make does not exist yet.
    struct stat info;
    if (::stat(path.c_str(), &info) == 0) {
        if (!S_ISREG(info.st_mode)) {
            error = "not a regular file: " + path;
            return nullptr;
        }
    } else if (errno != ENOENT || mode < 2) {
        // A missing file passes this test in modes 2 and 3 alone, since the open below creates it;
        // other failures of stat end here in every mode.
        error = "cannot open " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    const int flags =
        mode == 0 ? O_RDONLY : O_RDWR | (mode >= 2 ? O_CREAT : 0) | (mode == 3 ? O_TRUNC : 0);
    // Without blocking, should a pipe have taken the file's place since the check.
    handle->fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0644);
    if (handle->fd < 0) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    // Type and size now come from the descriptor, not the path, so they describe the file really
    // opened. In mode 3 the size is already 0, because opening emptied the file.
    if (::fstat(handle->fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = "not a regular file: " + path;
        return nullptr;
    }
    (void)::fcntl(handle->fd, F_SETFL, ::fcntl(handle->fd, F_GETFL) & ~O_NONBLOCK);
    size = static_cast<uint64_t>(info.st_size);
#endif
    // The constructor is private, which make_unique could not reach.
    return std::unique_ptr<FileStream>(new FileStream(std::move(handle), mode, size));
}

FileStream::FileStream(std::unique_ptr<Handle> handle, uint32_t mode, uint64_t size)
    : handle_(std::move(handle)), mode_(mode), size_(size)
{
}

// Defined here, where Handle is a complete type that unique_ptr can delete.
FileStream::~FileStream() = default;

int32_t FileStream::open(int32_t)
{
    position_ = 0;
    return 1;
}

const FileStream::Window* FileStream::holding(uint64_t position)
{
    for (Window& w : windows_) {
        // An empty window has length 0, so no position falls inside it. A hit renews lastUse,
        // which keeps the window from being the next one refilled.
        if (position >= w.start && position < w.start + w.length) {
            w.lastUse = ++uses_;
            return &w;
        }
    }
    return nullptr;
}

const FileStream::Window* FileStream::fill(uint64_t position)
{
    // Windows never used have lastUse 0 and so are taken first; on a tie the earliest in the array
    // wins.
    Window* oldest = &windows_[0];
    for (Window& w : windows_)
        if (w.lastUse < oldest->lastUse) oldest = &w;
    oldest->bytes.resize(WINDOW_SIZE);
    // Position 70000 gives start 65536. In a file of 70010 bytes the window then holds 4474 bytes.
    oldest->start = position & ~uint64_t{WINDOW_SIZE - 1};
    oldest->length = handle_->readAt(oldest->start, oldest->bytes.data(), WINDOW_SIZE);
    oldest->lastUse = ++uses_;
    // Null when the file ends at or before the position, or when the read failed; read takes
    // either as the end of the data.
    return position < oldest->start + oldest->length ? oldest : nullptr;
}

uint32_t FileStream::read(void* buffer, uint32_t count)
{
    auto* out = static_cast<uint8_t*>(buffer);
    uint32_t done = 0;
    while (done < count) {
        const uint64_t at = uint64_t{position_};
        const Window* w = holding(at);
        // With the first window held, a read of 100000 bytes at 65000 copies 536 from it. If the
        // next block is not held, the remaining 99464 are read directly and no window is
        // displaced.
        if (w == nullptr && count - done >= WINDOW_SIZE) {
            // Large reads go straight to the caller's buffer.
            const uint32_t n = handle_->readAt(at, out + done, count - done);
            done += n;
            position_ += n;
            // readAt has already gone as far as it can, so a short count is not tried again.
            break;
        }
        if (w == nullptr && (w = fill(at)) == nullptr) break;
        const auto offset = static_cast<uint32_t>(at - w->start);
        // Never 0, since the window found holds the position; each pass therefore moves forward,
        // at most to the window's end.
        const uint32_t n = std::min(count - done, w->length - offset);
        std::memcpy(out + done, w->bytes.data() + offset, n);
        done += n;
        position_ += n;
    }
    return done;
}

uint32_t FileStream::write(const void* buffer, uint32_t count)
{
    if (mode_ == 0) return 0;
    const uint32_t done = handle_->writeAt(position_, buffer, count);
    // Whatever the windows held of these bytes is stale now.
    for (Window& w : windows_) w.length = 0;
    position_ += done;
    // Overwriting inside the file leaves the size alone; writing past its end extends it. Seeks
    // and size() work from this figure and do not ask the system again.
    size_ = std::max<uint64_t>(size_, uint64_t{position_});
    return done;
}

uint32_t FileStream::seek(int32_t offset, int32_t whence)
{
    // Only the position moves: the windows stay valid, so going back to a block still held costs
    // no file read.
    position_ = seekTarget(position_, size_, offset, whence);
    return position_;
}

uint32_t FileStream::size() { return reportedSize(size_); }
