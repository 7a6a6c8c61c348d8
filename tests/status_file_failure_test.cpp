/*
 * Checks that the failure message quotes the folder with control bytes and line separators turned
 * into octal escapes, while printable text, UTF-8 included, passes unchanged.
 */
#include <gtest/gtest.h>

#include <string>

#include "monitor/status_file_failure.h"

using vesparo::StatusFileFailure;

TEST(StatusFileFailure, NamesStepReasonAndFolderOnOneVisibleLine)
{
    using namespace std::string_literals;
    const struct {
        const char* what;
        std::string folder;
        // Each escaped byte becomes a backslash and three octal digits: a newline, byte 10, gives
        // \012, and NEL, the two bytes C2 85, gives \302\205. In the truncated sequence E2 80 the
        // bytes are judged singly, so E2 stays as a Latin-1 letter and 80 is escaped.
        std::string shown;
    } cases[] = {
        {"plain path", "/home/ann/work", "/home/ann/work"},
        {"spaces, quotes, backslashes as they are", "C:\\Users\\Ann Lee\\\"x\"", "C:\\Users\\Ann Lee\\\"x\""},
        {"UTF-8 kept", "/home/zo\xC3\xAB/\xE6\x97\xA5", "/home/zo\xC3\xAB/\xE6\x97\xA5"},
        {"newline, carriage return, tab", "/tmp/a\nb\rc\td", "/tmp/a\\012b\\015c\\011d"},
        {"NUL byte and ESC", "/x\0y\x1B[2J"s, "/x\\000y\\033[2J"},
        {"DEL", "/x\x7F", "/x\\177"},
        {"C1 control in UTF-8 (NEL)", "/x\xC2\x85y", "/x\\302\\205y"},
        {"line and paragraph separators", "/a\xE2\x80\xA8" "b\xE2\x80\xA9", "/a\\342\\200\\250b\\342\\200\\251"},
        {"Latin-1 letter kept, Latin-1 C1 byte escaped", "/caf\xE9/\x85", "/caf\xE9/\\205"},
        {"truncated UTF-8 at the end", "/x\xE2\x80", "/x\xE2\\200"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string message = StatusFileFailure("create", "Permission denied", c.folder);
        EXPECT_EQ(message, "Cannot write \"Status.lx\": create: Permission denied (folder \"" + c.shown + "\")");
    }
}
