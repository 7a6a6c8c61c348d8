#include "netquery/linux/library_copy.h"

#include "netquery/linux/file_descriptor.h"

#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <map>
#include <mutex>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vesparo {

// The file's identity holds its inode number and size whole on every build.
static_assert(sizeof(ino_t) == 8 && sizeof(off_t) == 8, "built without _FILE_OFFSET_BITS=64");

namespace {

// What tells one content of the file from another without reading it: a rename over it gives
// another inode, a copy over it in place another size or modification and change times.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long modified = 0;   // nanoseconds
    long long changed = 0;

    explicit FileIdentity(const struct stat& info)
        : device(info.st_dev),
          inode(info.st_ino),
          size(info.st_size),
          modified(info.st_mtim.tv_sec * 1'000'000'000LL + info.st_mtim.tv_nsec),
          changed(info.st_ctim.tv_sec * 1'000'000'000LL + info.st_ctim.tv_nsec)
    {
    }
    FileIdentity() = default;
    bool operator==(const FileIdentity&) const = default;
};

// The loaded copy of one path, held with a reference of its own so that each cycle's load
// and unload of it costs no mapping.
struct ResidentCopy {
    FileIdentity identity;
    FileDescriptor fd;    // the sealed copy; its /proc/self/fd name is the library's name
    std::string name;
    void* handle = nullptr;
};

std::mutex residentLock;
std::map<std::string, ResidentCopy> residents;
// Copies still mapped after the resident reference went (someone still holds a handle, or the
// library has thread_local destructors, which keep it until its thread ends): their
// descriptors stay open, so that no later copy gets the same /proc/self/fd name, which the
// loader would take for the old library.
std::vector<FileDescriptor> pinnedCopies;

// Far more than the library will ever be; a file larger than this is not copied.
constexpr off_t kLargestLibrary = 64 << 20;

std::string Describe(const std::string& path, const std::string& what) { return path + ": " + what; }

std::string NamingTheFile(const std::string& copyName, const std::string& path)
{
    const char* message = ::dlerror();
    std::string text = message != nullptr ? message : "unknown loader error";
    // The loader names the copy; the user knows the file.
    if (text.rfind(copyName, 0) == 0)
        text.replace(0, copyName.size(), path);
    return text;
}

void Retire(ResidentCopy& copy)
{
    if (copy.handle == nullptr)
        return;
    ::dlclose(copy.handle);
    if (void* still = ::dlopen(copy.name.c_str(), RTLD_LAZY | RTLD_NOLOAD)) {
        ::dlclose(still);
        pinnedCopies.push_back(std::move(copy.fd));
    }
    copy = {};   // closes the copy's descriptor unless it was pinned
}

FileDescriptor MakeMemoryFile()
{
    // Kernels that make memory files non-executable by default need MFD_EXEC (6.3 and later);
    // older ones do not know the flag.
    constexpr unsigned kExecutable = 0x0010U;
    const int fd = ::memfd_create("libvesparo-iftable", MFD_CLOEXEC | MFD_ALLOW_SEALING | kExecutable);
    if (fd >= 0 || errno != EINVAL)
        return FileDescriptor(fd);
    return FileDescriptor(::memfd_create("libvesparo-iftable", MFD_CLOEXEC | MFD_ALLOW_SEALING));
}

#if __SIZEOF_POINTER__ == 8
constexpr unsigned char kNativeElfClass = ELFCLASS64;
#else
constexpr unsigned char kNativeElfClass = ELFCLASS32;
#endif

// Whether every part the loader maps lies within the file's `size` bytes: a file cut short
// (caught while it was being copied over) would otherwise fault in the loader itself.
bool SegmentsFit(int fd, off_t size)
{
    ElfW(Ehdr) header;
    if (::pread(fd, &header, sizeof(header), 0) != static_cast<ssize_t>(sizeof(header)) ||
        std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != kNativeElfClass)
        return true;   // not an object the loader takes (another word size among them): it says so itself
    if (header.e_phentsize != sizeof(ElfW(Phdr)))
        return false;
    const auto total = static_cast<unsigned long long>(size);
    if (header.e_phoff > total || header.e_phnum * sizeof(ElfW(Phdr)) > total - header.e_phoff)
        return false;
    std::vector<ElfW(Phdr)> segments(header.e_phnum);
    const auto bytes = static_cast<ssize_t>(segments.size() * sizeof(ElfW(Phdr)));
    if (::pread(fd, segments.data(), static_cast<std::size_t>(bytes), static_cast<off_t>(header.e_phoff)) != bytes)
        return false;
    for (const ElfW(Phdr)& segment : segments)
        if (segment.p_offset > total || segment.p_filesz > total - segment.p_offset)
            return false;
    return true;
}

// A sealed copy of the file behind `source` as `identity` describes it, or none with `reason`.
FileDescriptor CopyFile(int source, const FileIdentity& identity, const std::string& path, std::string& reason)
{
    FileDescriptor copy = MakeMemoryFile();
    if (!copy.valid()) {
        reason = Describe(path, std::string("cannot make a copy: ") + std::strerror(errno));
        return {};
    }
    // No more than the size it had: a file growing meanwhile is told apart below.
    off_t offset = 0;
    while (offset < identity.size) {
        const ssize_t sent = ::sendfile(copy.get(), source, &offset, static_cast<std::size_t>(identity.size - offset));
        if (sent == 0)
            break;
        if (sent < 0 && errno != EINTR) {
            reason = Describe(path, std::string("cannot read it: ") + std::strerror(errno));
            return {};
        }
    }
    struct stat after {};
    if (::fstat(source, &after) != 0 || FileIdentity(after) != identity || offset != identity.size) {
        reason = Describe(path, "the file changed while it was read");
        return {};
    }
    if (!SegmentsFit(copy.get(), offset)) {
        reason = Describe(path, "the file is cut short");
        return {};
    }
    ::fcntl(copy.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
    return copy;
}

// Another reference on the copy already loaded.
LoadedCopy Reload(const ResidentCopy& resident, const std::string& path)
{
    LoadedCopy loaded;
    loaded.handle = ::dlopen(resident.name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (loaded.handle == nullptr)
        loaded.reason = NamingTheFile(resident.name, path);
    loaded.name = resident.name;
    return loaded;
}

// Why a file of this kind or size cannot be the library, or nothing. A device or a FIFO at the
// name would be read without end or never; a file larger than any library would only cost the
// copy of it in every cycle.
std::string NotALibraryFile(const struct stat& info)
{
    if (!S_ISREG(info.st_mode))
        return "not a regular file";
    if (info.st_size > kLargestLibrary)
        return "too large to be the library (" + std::to_string(info.st_size) + " bytes)";
    return {};
}

std::string OpenFailure(const std::string& path)
{
    return Describe(path, std::string("cannot open shared object file: ") + std::strerror(errno));
}

}  // namespace

LoadedCopy LoadCurrentCopy(const std::string& path)
{
    std::lock_guard lock(residentLock);
    ResidentCopy& resident = residents[path];
    LoadedCopy loaded;

    struct stat now {};
    if (::stat(path.c_str(), &now) != 0) {
        loaded.reason = OpenFailure(path);
        Retire(resident);
        return loaded;
    }
    if (resident.handle != nullptr && FileIdentity(now) == resident.identity)
        return Reload(resident, path);
    if (const std::string wrong = NotALibraryFile(now); !wrong.empty()) {
        loaded.reason = Describe(path, wrong);
        Retire(resident);
        return loaded;
    }

    // A new file, or new content: copied while no one writes to it, a few tries at most.
    constexpr int kTries = 3;
    ResidentCopy fresh;
    for (int attempt = 0; attempt < kTries && !fresh.fd.valid(); ++attempt) {
        // Not blocking: a FIFO put at the name in the meantime must not hold the cycle up.
        const FileDescriptor source(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
        struct stat info {};
        std::string wrong;
        if (!source.valid() || ::fstat(source.get(), &info) != 0 || !(wrong = NotALibraryFile(info)).empty()) {
            loaded.reason = wrong.empty() ? OpenFailure(path) : Describe(path, wrong);
            Retire(resident);
            return loaded;
        }
        fresh.identity = FileIdentity(info);
        fresh.fd = CopyFile(source.get(), fresh.identity, path, loaded.reason);
    }
    // A file that is there but cannot be taken yet is most likely being copied over: the intact
    // copy of its last content serves until the new content can be loaded.
    if (!fresh.fd.valid())
        return resident.handle != nullptr ? Reload(resident, path) : loaded;
    fresh.name = "/proc/self/fd/" + std::to_string(fresh.fd.get());
    fresh.handle = ::dlopen(fresh.name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (fresh.handle == nullptr) {
        loaded.reason = NamingTheFile(fresh.name, path);
        return resident.handle != nullptr ? Reload(resident, path) : loaded;
    }
    Retire(resident);
    resident = std::move(fresh);
    loaded.handle = ::dlopen(resident.name.c_str(), RTLD_NOW | RTLD_LOCAL);
    loaded.name = resident.name;
    loaded.reason.clear();
    return loaded;
}

std::string LoaderMessage(const LoadedCopy& copy, const std::string& path) { return NamingTheFile(copy.name, path); }

void ReleaseResidentCopies()
{
    std::lock_guard lock(residentLock);
    for (auto& [path, resident] : residents)
        Retire(resident);
    residents.clear();
}

}  // namespace vesparo
