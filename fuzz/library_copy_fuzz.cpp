// The library copy's checks on whatever lies at the library's name: any bytes in a regular
// file (ELF headers whose parts lie past the file's end among them), a FIFO, a folder, a file
// larger than any library, nothing at all.
//
// dlopen() and dlerror() are rerouted at link time (--wrap) for this program only: no fuzzed
// bytes ever reach the system's loader, which would be fuzzed instead of this code. The
// stand-in checks what it is handed and then fails as the loader does for a file it rejects.
//
// Input: a byte choosing what lies at the name (0-5 a regular file of the remaining bytes, 6 a
// FIFO, 7 a folder, 8 a sparse file of 64 MiB and one byte, 9 nothing), then the bytes.
//
// Asserted beyond "no crash":
// - the loader is handed a copy exactly when the file is regular, at most 64 MiB, and either no
//   ELF object or one whose every program header part and section lies within the file;
// - that copy holds exactly the file's bytes and is sealed against writing, growing and
//   shrinking;
// - the reason given names the file, never the copy, and nothing is loaded;
// - no descriptor is left open.

#include <sys/mman.h>
#include <sys/stat.h>
#include <dirent.h>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "netquery/linux/library_copy.h"

namespace {

void Trap(bool failed)
{
    if (failed)
        __builtin_trap();
}

std::string_view fileBytes;
int loads = 0;
std::string lastError;

int OpenDescriptors()
{
    DIR* folder = ::opendir("/proc/self/fd");
    int count = 0;
    while (::readdir(folder) != nullptr)
        ++count;
    ::closedir(folder);
    return count;
}

// Every part the program headers name, and every section with bytes in the file, lies within the
// bytes, and the section table starts with its empty entry (or the bytes are no 64-bit ELF
// object at all, another word size among them, which the loader itself refuses).
bool PartsInside(std::string_view bytes)
{
    Elf64_Ehdr header;
    if (bytes.size() < sizeof(header) || std::memcmp(bytes.data(), ELFMAG, SELFMAG) != 0 ||
        static_cast<unsigned char>(bytes[EI_CLASS]) != ELFCLASS64)
        return true;
    std::memcpy(&header, bytes.data(), sizeof(header));
    if (header.e_phentsize != sizeof(Elf64_Phdr) || header.e_phoff > bytes.size() ||
        header.e_phnum * sizeof(Elf64_Phdr) > bytes.size() - header.e_phoff)
        return false;
    for (std::size_t i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr part;
        std::memcpy(&part, bytes.data() + header.e_phoff + i * sizeof(part), sizeof(part));
        if (part.p_offset > bytes.size() || part.p_filesz > bytes.size() - part.p_offset)
            return false;
    }
    if (header.e_shnum == 0)
        return true;
    if (header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shoff > bytes.size() ||
        header.e_shnum * sizeof(Elf64_Shdr) > bytes.size() - header.e_shoff || header.e_shstrndx >= header.e_shnum)
        return false;
    for (std::size_t i = 0; i < header.e_shnum; ++i) {
        Elf64_Shdr section;
        std::memcpy(&section, bytes.data() + header.e_shoff + i * sizeof(section), sizeof(section));
        const Elf64_Shdr none{};
        if (i == 0 && std::memcmp(&section, &none, sizeof(none)) != 0)
            return false;
        if (section.sh_type != SHT_NOBITS &&
            (section.sh_offset > bytes.size() || section.sh_size > bytes.size() - section.sh_offset))
            return false;
    }
    return true;
}

}  // namespace

extern "C" void* __wrap_dlopen(const char* name, int flags)
{
    if ((flags & RTLD_NOLOAD) != 0)
        return nullptr;
    ++loads;
    const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
    Trap(fd < 0);
    std::string copy(fileBytes.size() + 1, '\0');
    Trap(::pread(fd, copy.data(), copy.size(), 0) != static_cast<ssize_t>(fileBytes.size()));
    copy.resize(fileBytes.size());
    Trap(copy != fileBytes);
    const int seals = ::fcntl(fd, F_GET_SEALS);
    Trap(seals < 0 || (seals & (F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK)) != (F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK));
    ::close(fd);
    lastError = std::string(name) + ": invalid ELF header";
    return nullptr;
}

extern "C" char* __wrap_dlerror()
{
    return lastError.empty() ? nullptr : lastError.data();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string folder = [] {
        char name[] = "/tmp/vesparo-library-copy-fuzz-XXXXXX";
        Trap(::mkdtemp(name) == nullptr);
        return std::string(name);
    }();
    static const std::string path = folder + "/libvesparo-iftable.so";
    // Whatever the last input left at the name goes with the folder when the run ends.
    static const bool cleanUp = [] {
        return std::atexit([] {
            ::unlink(path.c_str());
            ::rmdir(path.c_str());
            ::rmdir(folder.c_str());
        }) == 0;
    }();
    Trap(!cleanUp);
    if (size < 1)
        return 0;
    const int kind = data[0] % 10;
    fileBytes = std::string_view(reinterpret_cast<const char*>(data + 1), size - 1);

    ::unlink(path.c_str());
    ::rmdir(path.c_str());
    bool loadable = false;
    if (kind <= 5) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        Trap(fd < 0 || ::write(fd, fileBytes.data(), fileBytes.size()) != static_cast<ssize_t>(fileBytes.size()));
        ::close(fd);
        loadable = PartsInside(fileBytes);
    } else if (kind == 6) {
        Trap(::mkfifo(path.c_str(), 0644) != 0);
    } else if (kind == 7) {
        Trap(::mkdir(path.c_str(), 0755) != 0);
    } else if (kind == 8) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        Trap(fd < 0 || ::ftruncate(fd, (64 << 20) + 1) != 0);
        ::close(fd);
    }

    const int before = OpenDescriptors();
    loads = 0;
    lastError.clear();
    const vesparo::LoadedCopy loaded = vesparo::LoadCurrentCopy(path);
    Trap(loaded.handle != nullptr);
    Trap(loads != (loadable ? 1 : 0));
    Trap(loaded.reason.rfind(path, 0) != 0 || loaded.reason.find("/proc/self/fd") != std::string::npos);
    Trap(OpenDescriptors() != before);
    return 0;
}
