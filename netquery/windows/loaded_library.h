#pragma once
// A DLL loaded for as long as this object lives.

#include <windows.h>

#include <utility>

namespace vesparo {

class LoadedLibrary {
public:
    LoadedLibrary() = default;
    // `name` from the system folder only; on failure the object is empty and error() says why.
    static LoadedLibrary FromSystemFolder(const wchar_t* name)
    {
        LoadedLibrary library;
        library.module_ = ::LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        library.error_ = library.module_ == nullptr ? ::GetLastError() : 0;
        return library;
    }
    ~LoadedLibrary() { Release(); }
    LoadedLibrary(LoadedLibrary&& other) noexcept
        : module_(std::exchange(other.module_, nullptr)), error_(other.error_) {}
    LoadedLibrary& operator=(LoadedLibrary&& other) noexcept
    {
        if (this != &other) {
            Release();
            module_ = std::exchange(other.module_, nullptr);
            error_ = other.error_;
        }
        return *this;
    }
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;

    explicit operator bool() const { return module_ != nullptr; }
    DWORD error() const { return error_; }

    // The exported function `name` as a `FunctionPointer`; null when the DLL has none
    // (GetLastError says why).
    template <typename FunctionPointer>
    FunctionPointer Find(const char* name) const
    {
        const FARPROC address = ::GetProcAddress(module_, name);
        // Through the generic function pointer type, which any function pointer converts to
        // and from without a cast-function-type warning.
        return reinterpret_cast<FunctionPointer>(reinterpret_cast<void (*)()>(address));
    }

private:
    void Release()
    {
        if (module_ != nullptr)
            ::FreeLibrary(module_);
        module_ = nullptr;
    }

    HMODULE module_ = nullptr;
    DWORD error_ = 0;
};

}  // namespace vesparo
