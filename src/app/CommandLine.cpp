/*
 * Turns the program's arguments into one command or an error text, and translates commands to and
 * from the words one instance sends another. Parsing walks the arguments once and stops at the
 * first error, so a caller has to look at the error before the command. With no arguments the
 * result stays at run.
 */
#include "app/CommandLine.h"

namespace kalbex {

CommandLine CommandLine::parse(const std::vector<std::string>& arguments) {
    CommandLine result;
    bool chosen = false;
    for (const std::string& argument : arguments) {
        Command command;
        if (argument == "--help" || argument == "-h") {
            command = Command::help;
        } else if (argument == "--version") {
            command = Command::version;
        } else if (argument == "--activate") {
            command = Command::activate;
        } else if (argument == "--settings") {
            command = Command::settings;
        } else {
            // The search is limited to position 0, so it only asks whether the argument starts
            // with a dash; an empty argument counts as unexpected.
            result.error = argument.rfind('-', 0) == 0 ? "unknown option " + argument
                                                       : "unexpected argument " + argument;
            return result;
        }
        // Help and version win over everything else, as users expect of them.
        if (command == Command::help || command == Command::version) {
            // Help replaces version but never the reverse: "--version --help" and "--help
            // --version" both end as help.
            if (result.command != Command::help) {
                result.command = command;
            }
            chosen = true;
            continue;
        }
        // The default command is run, so without the flag a first "--activate" would already look
        // like a conflict. Repeating the same option is accepted.
        if (chosen && result.command != command && result.command != Command::help &&
            result.command != Command::version) {
            result.error = "--activate and --settings cannot be combined";
            return result;
        }
        if (result.command != Command::help && result.command != Command::version) {
            result.command = command;
        }
        chosen = true;
    }
    return result;
}

std::string CommandLine::usage() {
    return "Usage: kalbex [--activate | --settings]\n"
           "Measure what is on screen: distances, areas, guides and a zoom lens, from the tray.\n"
           "\n"
           "  --activate   start a measurement pass, or end the one running (bind this to a key\n"
           "               where the desktop keeps all shortcuts to itself)\n"
           "  --settings   open the settings\n"
           "  --help       show this help\n"
           "  --version    show the version\n"
           "\n"
           "Only one Kalbex runs per display: a second start hands its command to the first.\n";
}

std::string commandWord(CommandLine::Command command) {
    switch (command) {
        case CommandLine::Command::activate:
            return "activate";
        case CommandLine::Command::settings:
            return "settings";
        case CommandLine::Command::run:
            return "run";
        case CommandLine::Command::help:
        case CommandLine::Command::version:
            break;
    }
    // Help and version have no word to send; the empty result stands for that.
    return {};
}

std::optional<CommandLine::Command> commandFromWord(const std::string& word) {
    // Searching through commandWord keeps both directions in step. A new command that is to be
    // sent must join this list too; an unlisted word, the empty one included, gives no command.
    for (auto command :
         {CommandLine::Command::run, CommandLine::Command::activate, CommandLine::Command::settings}) {
        if (commandWord(command) == word) {
            return command;
        }
    }
    return std::nullopt;
}

}  // namespace kalbex
