/*
 * Puts a log writer in GLib's place that passes messages on to the default writer, except those
 * with the error level, which it prints itself before ending the process.
 */
#include "qt/glib_errors.h"

#include <cstdio>
#include <cstring>
#include <glib.h>
#include <unistd.h>

namespace {

GLogWriterOutput Write(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer data)
{
    if ((level & G_LOG_LEVEL_ERROR) == 0)
        return g_log_writer_default(level, fields, count, data);
    std::fputs("vesparo: ", stderr);
    for (gsize i = 0; i < count; ++i) {
        if (std::strcmp(fields[i].key, "MESSAGE") != 0)
            continue;
        const auto* text = static_cast<const char*>(fields[i].value);
        // A negative length means the text ends with a zero; otherwise it may have none, so
        // exactly that many bytes are written.
        std::fwrite(text, 1, fields[i].length < 0 ? std::strlen(text) : static_cast<std::size_t>(fields[i].length), stderr);
        break;
    }
    std::fputs("\n", stderr);
    std::fflush(stderr);
    // GLib's state is past use: nothing more of the program may run.
    ::_exit(1);
}

}  // namespace

void SayGLibErrorsInOneLine() { g_log_set_writer_func(Write, nullptr, nullptr); }
