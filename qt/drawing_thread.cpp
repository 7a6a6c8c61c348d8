#include "qt/drawing_thread.h"

#include <QSemaphore>
#include <QThreadPool>
#include <cstring>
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

}  // namespace

void StartDrawingThread()
{
    if (const int error = TryThread(); error != 0)
        throw std::runtime_error(std::string("cannot start a thread: ") + std::strerror(error));
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->setStackSize(static_cast<uint>(kStackSize));
    pool->setExpiryTimeout(-1);
    pool->setMaxThreadCount(1);
    // The pool's thread is started now, while the one just tried can be again.
    const auto ran = std::make_shared<QSemaphore>();
    pool->start([ran] { ran->release(); });
    // Bounded, as a thread that failed to start after all never runs its task.
    if (!ran->tryAcquire(1, 10000))
        throw std::runtime_error("cannot start a thread");
}
