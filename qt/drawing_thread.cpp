#include "qt/drawing_thread.h"

#include <QSemaphore>
#include <QThreadPool>
#include <cstring>
#include <dlfcn.h>
#include <memory>
#include <pthread.h>
#include <stdexcept>
#include <string>

namespace {

// The pool runs Qt's parts of fills and image conversions, which keep only small buffers on the
// stack; the default (the stack limit, often 8 MiB) would be address space the thread never uses.
constexpr std::size_t kStackSize = 1024 * 1024;

// Whether a thread with the pool thread's stack can be started now, or why not. Qt's own
// QThread::start says only a warning when it fails, and its pool goes on as if it had not.
int TryThread()
{
    pthread_attr_t attributes;
    if (const int error = ::pthread_attr_init(&attributes); error != 0)
        return error;
    int error = ::pthread_attr_setstacksize(&attributes, kStackSize);
    pthread_t thread;
    if (error == 0)
        error = ::pthread_create(&thread, &attributes, [](void*) -> void* { return nullptr; }, nullptr);
    ::pthread_attr_destroy(&attributes);
    if (error == 0)
        ::pthread_join(thread, nullptr);
    return error;
}

// Newer Qt (6.8, not 6.4) splits its drawing among the threads of a pool of the GUI library's own
// instead of the global one. No public call gives that pool; it is found by the exported name of
// the internal call Qt's drawing code gets it with, which Qt 6.4 does not have.
QThreadPool* GuiLibraryPool()
{
    void* const found = ::dlsym(RTLD_DEFAULT, "_ZN18QThreadPoolPrivate13qtGuiInstanceEv");
    return found != nullptr ? reinterpret_cast<QThreadPool* (*)()>(found)() : nullptr;
}

// The pool's thread is started now, while the one just tried can be again.
void StartTheOneThread(QThreadPool& pool)
{
    pool.setStackSize(static_cast<uint>(kStackSize));
    pool.setExpiryTimeout(-1);
    pool.setMaxThreadCount(1);
    const auto ran = std::make_shared<QSemaphore>();
    pool.start([ran] { ran->release(); });
    // Bounded, as a thread that failed to start after all never runs its task.
    if (!ran->tryAcquire(1, 10000))
        throw std::runtime_error("cannot start a thread");
}

}  // namespace

void StartDrawingThread()
{
    for (QThreadPool* pool : {QThreadPool::globalInstance(), GuiLibraryPool()}) {
        if (pool == nullptr)
            continue;
        if (const int error = TryThread(); error != 0)
            throw std::runtime_error(std::string("cannot start a thread: ") + std::strerror(error));
        StartTheOneThread(*pool);
    }
}
