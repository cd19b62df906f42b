#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kalbex {

// What the user asked for on the command line.
struct CommandLine {
    enum class Command {
        run,       // start, or show the settings of the instance that runs
        activate,  // start or end a pass
        settings,  // open the settings
        help,
        version,
    };
    Command command = Command::run;
    // Set when the arguments make no sense; the text names the culprit.
    std::optional<std::string> error;

    static CommandLine parse(const std::vector<std::string>& arguments);
    static std::string usage();
};

// The word an instance sends another for a command, and back.
std::string commandWord(CommandLine::Command command);
std::optional<CommandLine::Command> commandFromWord(const std::string& word);

}  // namespace kalbex
