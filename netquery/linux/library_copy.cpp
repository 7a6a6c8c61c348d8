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
#include <optional>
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
    // The file as the last look found it, when that differed from the copy: it is taken only
    // when the next look finds it the same, so a file still being written over is never taken.
    std::optional<FileIdentity> changed;
    // A still file whose copy could not be loaded: not copied again until it changes.
    std::optional<FileIdentity> refused;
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

// Whether the object's own tables agree with its `size` bytes, as far as that can be told
// without loading it: every part the loader maps, and every section, lies within the file, and
// the section table starts with its empty entry. A file caught while it was being copied over
// (cut short, or new headers over the old content's tail) fails here instead of faulting in
// the loader itself.
bool SelfConsistent(int fd, off_t size)
{
    ElfW(Ehdr) header;
    if (::pread(fd, &header, sizeof(header), 0) != static_cast<ssize_t>(sizeof(header)) ||
        std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != kNativeElfClass)
        return true;   // not an object the loader takes (another word size among them): it says so itself
    const auto total = static_cast<unsigned long long>(size);
    const auto fits = [total](unsigned long long offset, unsigned long long bytes) {
        return offset <= total && bytes <= total - offset;
    };
    if (header.e_phentsize != sizeof(ElfW(Phdr)) || !fits(header.e_phoff, header.e_phnum * sizeof(ElfW(Phdr))))
        return false;
    std::vector<ElfW(Phdr)> segments(header.e_phnum);
    const auto bytes = static_cast<ssize_t>(segments.size() * sizeof(ElfW(Phdr)));
    if (::pread(fd, segments.data(), static_cast<std::size_t>(bytes), static_cast<off_t>(header.e_phoff)) != bytes)
        return false;
    for (const ElfW(Phdr)& segment : segments)
        if (!fits(segment.p_offset, segment.p_filesz))
            return false;
    if (header.e_shnum == 0)
        return true;   // a stripped-down object may have no section table
    if (header.e_shentsize != sizeof(ElfW(Shdr)) || !fits(header.e_shoff, header.e_shnum * sizeof(ElfW(Shdr))) ||
        header.e_shstrndx >= header.e_shnum)
        return false;
    std::vector<ElfW(Shdr)> sections(header.e_shnum);
    const auto sectionBytes = static_cast<ssize_t>(sections.size() * sizeof(ElfW(Shdr)));
    if (::pread(fd, sections.data(), static_cast<std::size_t>(sectionBytes), static_cast<off_t>(header.e_shoff)) !=
        sectionBytes)
        return false;
    const ElfW(Shdr) none{};
    if (std::memcmp(&sections.front(), &none, sizeof(none)) != 0)
        return false;
    for (const ElfW(Shdr)& section : sections)
        if (section.sh_type != SHT_NOBITS && !fits(section.sh_offset, section.sh_size))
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
            reason = Describe(path, std::string("cannot copy it: ") + std::strerror(errno));
            return {};
        }
    }
    struct stat after {};
    if (::fstat(source, &after) != 0 || FileIdentity(after) != identity || offset != identity.size) {
        reason = Describe(path, "the file changed while it was read");
        return {};
    }
    if (!SelfConsistent(copy.get(), offset)) {
        reason = Describe(path, "the file is cut short or not whole");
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

enum class Verdict { Current, NotALibrary, Take };

// What one look at the file, `now`, makes of the copy it has. A changed file is taken only once
// two looks a cycle apart find it the same (a writer that pauses between chunks longer than a
// cycle is still caught by the copy's own checks); until then the copy it has serves. The first
// file is taken at once: there is nothing else to serve.
Verdict Look(ResidentCopy& resident, const struct stat& now)
{
    const FileIdentity seen(now);
    if (resident.handle != nullptr && (seen == resident.identity || seen == resident.refused)) {
        resident.changed.reset();
        return Verdict::Current;
    }
    if (!NotALibraryFile(now).empty())
        return Verdict::NotALibrary;
    if (resident.handle != nullptr && resident.changed != seen) {
        resident.changed = seen;
        return Verdict::Current;
    }
    return Verdict::Take;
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
    switch (Look(resident, now)) {
    case Verdict::Current:
        return Reload(resident, path);
    case Verdict::NotALibrary:
        loaded.reason = Describe(path, NotALibraryFile(now));
        Retire(resident);
        return loaded;
    case Verdict::Take:
        break;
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
    // Changed again since the look that found it still: it is looked at again next time.
    if (fresh.fd.valid() && resident.handle != nullptr && fresh.identity != FileIdentity(now)) {
        resident.changed = fresh.identity;
        return Reload(resident, path);
    }
    // A file that is there but cannot be taken is most likely being copied over, or was left
    // broken: the intact copy of its last content serves until the file changes again.
    if (!fresh.fd.valid()) {
        if (resident.handle == nullptr)
            return loaded;
        resident.refused = FileIdentity(now);
        return Reload(resident, path);
    }
    fresh.name = "/proc/self/fd/" + std::to_string(fresh.fd.get());
    fresh.handle = ::dlopen(fresh.name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (fresh.handle == nullptr) {
        loaded.reason = NamingTheFile(fresh.name, path);
        if (resident.handle == nullptr)
            return loaded;
        resident.refused = FileIdentity(now);
        return Reload(resident, path);
    }
    Retire(resident);
    resident = std::move(fresh);
    loaded.handle = ::dlopen(resident.name.c_str(), RTLD_NOW | RTLD_LOCAL);
    loaded.name = resident.name;
    loaded.reason.clear();
    return loaded;
}

bool StillCurrent(const std::string& path, const LoadedCopy& held)
{
    std::lock_guard lock(residentLock);
    const auto found = residents.find(path);
    if (held.handle == nullptr || found == residents.end() || found->second.handle != held.handle)
        return false;
    struct stat now {};
    return ::stat(path.c_str(), &now) == 0 && Look(found->second, now) == Verdict::Current;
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
