#pragma once
// The two questions the command line may ask, answered before any window or display.

#include <optional>
#include <string>

// The text for the first --help or --version among the arguments after the program's name;
// nullopt when neither is there. Every other argument is ignored, Qt's own options included.
std::optional<std::string> CommandLineAnswer(int argc, const char* const* argv);
