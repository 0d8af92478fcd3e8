/*
 * Writes a file through a temporary that takes the final name only when everything has succeeded.
 * Bytes collect in a buffer and go out through Handle, which has one form for Windows and one for
 * POSIX; close then flushes, closes and renames, in that order. Every failure after creation
 * passes through fail, which keeps the system's reason and discards the temporary. OutputFolder
 * makes the folder such files go into, once, behind a mutex.
 */
#include "host/support/atomic_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "host/support/utf8_names.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

constexpr size_t BUFFER_BYTES = 1 << 16;
// Tries at temporary names before giving up: another program may hold one of ours.
constexpr int NAME_TRIES = 100;

// Numbers the temporaries of this process, so that two threads never share one.
std::atomic<unsigned> temporaries{0};

#if defined(_WIN32)

DWORD processId() { return GetCurrentProcessId(); }

// The system's words for the last error, in UTF-8, without the line break it ends them with.
std::string lastError()
{
    // Read first, because the calls below may change it.
    const DWORD code = GetLastError();
    wchar_t* text = nullptr;
    // Inserts are ignored because no arguments are passed for placeholders such as %1. The system
    // allocates the text, which is why it goes back through LocalFree.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string words = length > 0 ? utf8FromUtf16(text, length) : std::string();
    if (text != nullptr) LocalFree(text);
    while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == ' '))
        words.pop_back();
    if (words.empty()) words = "system error " + std::to_string(code);
    return words;
}

bool exists(const std::string& path)
{
    return GetFileAttributesW(utf16FromUtf8(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

#else

pid_t processId() { return getpid(); }

std::string lastError() { return std::generic_category().message(errno); }

// lstat looks at the name itself, so a symlink counts as existing even when its target is missing.
bool exists(const std::string& path)
{
    struct stat status;
    return lstat(path.c_str(), &status) == 0;
}

#endif

}  // namespace

#if defined(_WIN32)

struct AtomicFile::Handle {
    HANDLE file = INVALID_HANDLE_VALUE;

    // Opens a new file, never an existing one.
    bool open(const std::string& path)
    {
        // CREATE_NEW fails when the name is in use, which taken() then recognizes. The share mode
        // of 0 keeps others from opening the file while it is written.
        file = CreateFileW(utf16FromUtf8(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
        return file != INVALID_HANDLE_VALUE;
    }
    // Relies on the error of the open that just failed, so no other system call may come between
    // the two.
    static bool taken() { return GetLastError() == ERROR_FILE_EXISTS; }
    bool write(const uint8_t* data, size_t size)
    {
        while (size > 0) {
            // WriteFile counts in 32 bits, so a larger size goes in parts of at most 1 GiB: 2.5
            // GiB takes 1, 1 and 0.5.
            const DWORD part = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
            DWORD written = 0;
            if (!WriteFile(file, data, part, &written, nullptr)) return false;
            data += written;
            size -= written;
        }
        return true;
    }
    bool close()
    {
        const bool closed = CloseHandle(file) != 0;
        file = INVALID_HANDLE_VALUE;
        return closed;
    }
    bool isOpen() const { return file != INVALID_HANDLE_VALUE; }
    // MoveFileExW replaces an existing file; std::rename and _wrename do not under MinGW.
    static bool rename(const std::string& from, const std::string& to)
    {
        return MoveFileExW(utf16FromUtf8(from).c_str(), utf16FromUtf8(to).c_str(),
                           MOVEFILE_REPLACE_EXISTING) != 0;
    }
    static void remove(const std::string& path) { DeleteFileW(utf16FromUtf8(path).c_str()); }
};

#else

struct AtomicFile::Handle {
    int file = -1;

    bool open(const std::string& path)
    {
        // O_EXCL refuses a name that exists, even a dangling symlink. The process's umask narrows
        // the 0666.
        file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        return file >= 0;
    }
    static bool taken() { return errno == EEXIST; }
    bool write(const uint8_t* data, size_t size)
    {
        while (size > 0) {
            const ssize_t written = ::write(file, data, size);
            // Interrupted before any byte was written: the same bytes are tried again.
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) {
                // A return of 0 sets no errno, so one is supplied for lastError to report.
                if (written == 0) errno = EIO;
                return false;
            }
            // A write may take fewer bytes than asked; the loop goes on with the rest.
            data += written;
            size -= static_cast<size_t>(written);
        }
        return true;
    }
    bool close()
    {
        const int closed = ::close(file);
        // Forgotten even when closing failed, so that abandon does not close the same descriptor
        // again.
        file = -1;
        return closed == 0;
    }
    bool isOpen() const { return file >= 0; }
    static bool rename(const std::string& from, const std::string& to)
    {
        return ::rename(from.c_str(), to.c_str()) == 0;
    }
    static void remove(const std::string& path) { ::unlink(path.c_str()); }
};

#endif

std::unique_ptr<AtomicFile> AtomicFile::create(const std::string& path, std::string& error)
{
    auto handle = std::make_unique<Handle>();
    for (int attempt = 0; attempt < NAME_TRIES; ++attempt) {
        // Each try takes a fresh number, so in process 4321 out.tif may become out.tif.tmp-4321-0,
        // then out.tif.tmp-4321-1 if the first name is in use.
        const std::string temporary = path + ".tmp-" + std::to_string(processId()) + "-" +
                                      std::to_string(temporaries.fetch_add(1));
        if (handle->open(temporary))
            return std::unique_ptr<AtomicFile>(new AtomicFile(path, temporary, std::move(handle)));
        // Another name helps only when this one was in use; a missing folder or denied access
        // would fail the same way each time.
        if (!Handle::taken()) break;
    }
    error = "cannot write " + path + ": " + lastError();
    return nullptr;
}

AtomicFile::AtomicFile(std::string path, std::string temporary, std::unique_ptr<Handle> handle)
    : path_(std::move(path)), temporary_(std::move(temporary)), handle_(std::move(handle)),
      buffer_(BUFFER_BYTES)
{
}

AtomicFile::~AtomicFile()
{
    if (!closed_) abandon();
}

bool AtomicFile::fail(const char* verb, const char* aside)
{
    const std::string reason = lastError();  // before anything else can change it
    // The first failure is the one told; a later one does not overwrite it.
    if (!failed_) error_ = std::string(verb) + " " + path_ + aside + ": " + reason;
    failed_ = true;
    abandon();
    return false;
}

// May run more than once: the handle is closed only if open, and the cleared name stops a second
// removal. Closing comes first because Windows does not delete a file held open without sharing.
void AtomicFile::abandon()
{
    if (handle_->isOpen()) handle_->close();
    if (!temporary_.empty()) Handle::remove(temporary_);
    temporary_.clear();
}

bool AtomicFile::flush()
{
    const bool written = buffered_ == 0 || handle_->write(buffer_.data(), buffered_);
    buffered_ = 0;
    return written || fail("cannot write");
}

bool AtomicFile::write(const uint8_t* data, size_t size)
{
    if (failed_ || closed_) return false;
    if (size == 0) return true;  // data may be null then
    // The buffer holds 65536 bytes. With 60000 waiting, another 10000 first sends out the 60000
    // and is then copied in; 100000 would follow them directly to the file. Flushing first keeps
    // the bytes in order.
    if (buffered_ + size > buffer_.size()) {
        if (!flush()) return false;
        // More than the buffer holds goes straight to the file.
        if (size >= buffer_.size()) return handle_->write(data, size) || fail("cannot write");
    }
    std::memcpy(buffer_.data() + buffered_, data, size);
    buffered_ += size;
    return true;
}

bool AtomicFile::close()
{
    if (failed_ || closed_) return false;
    if (!flush()) return false;
    // Some write errors surface only at closing, so the result is checked before the rename can
    // replace a good file.
    if (!handle_->close()) return fail("cannot write");
    // A rename that fails leaves the name as it was: asked only then, whether a file is there
    // costs nothing to the files written.
    if (!Handle::rename(temporary_, path_))
        return exists(path_) ? fail("cannot replace", " (the file there is left as it was)")
                             : fail("cannot write");
    // The temporary now bears the final name, so there is nothing left for the destructor to
    // remove.
    temporary_.clear();
    closed_ = true;
    return true;
}

bool OutputFolder::make(std::string& error)
{
    // Held while the folder is made, so threads arriving meanwhile wait and then get the same
    // result.
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!tried_) {
        tried_ = true;
        std::error_code made;
        // A folder that already exists is not an error here.
        std::filesystem::create_directories(pathFromUtf8(path_), made);
        if (made) error_ = "cannot create " + path_ + ": " + made.message();
    }
    if (error_.empty()) return true;
    error = error_;
    return false;
}

bool OutputFolder::failed() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return !error_.empty();
}
