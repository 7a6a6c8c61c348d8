#pragma once
// A DLL loaded for as long as this object lives.

#include <windows.h>

#include <string>
#include <utility>

namespace vesparo {

class LoadedLibrary {
public:
    LoadedLibrary() = default;
    // `name` from the system folder only; on failure the object is empty and error() says why.
    // By its full path rather than LOAD_LIBRARY_SEARCH_SYSTEM32, which Windows 7 without its
    // update KB2533623 refuses as an invalid parameter: a full path is searched nowhere else
    // either, and the altered search path looks for the DLL's own imports in its folder first.
    static LoadedLibrary FromSystemFolder(const wchar_t* name)
    {
        LoadedLibrary library;
        std::wstring path(MAX_PATH, L'\0');
        UINT length = ::GetSystemDirectoryW(path.data(), static_cast<UINT>(path.size()));
        if (length >= path.size()) {   // too small: the length it needs, with the final zero
            path.resize(length);
            length = ::GetSystemDirectoryW(path.data(), static_cast<UINT>(path.size()));
        }
        if (length == 0 || length >= path.size()) {
            library.error_ = length == 0 ? ::GetLastError() : ERROR_INSUFFICIENT_BUFFER;
            return library;
        }
        path.resize(length);
        path += L'\\';
        path += name;
        library.module_ = ::LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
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
