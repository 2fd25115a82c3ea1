// The subcommands of vorlix-cli. Each adds itself to the program's parser and
// sets the exit status when it runs.
#pragma once

#include <CLI/CLI.hpp>

#include "cli/output.h"

namespace vorlix::cli {

using AddCommand = void (*)(CLI::App& program, Output& output);

void AddInfoCommand(CLI::App& program, Output& output);
void AddSplitCommand(CLI::App& program, Output& output);
void AddExtractCommand(CLI::App& program, Output& output);
void AddCutCommand(CLI::App& program, Output& output);
void AddJoinCommand(CLI::App& program, Output& output);
void AddHeaderCommand(CLI::App& program, Output& output);
void AddDumpCommand(CLI::App& program, Output& output);
void AddCompareCommand(CLI::App& program, Output& output);
void AddRenameCommand(CLI::App& program, Output& output);
void AddTagCommand(CLI::App& program, Output& output);
void AddLyricsCommand(CLI::App& program, Output& output);

// In the order --help lists them.
inline constexpr AddCommand kCommands[] = {
    AddJoinCommand,    AddSplitCommand,  AddExtractCommand, AddCutCommand,    AddHeaderCommand, AddDumpCommand,
    AddCompareCommand, AddRenameCommand, AddTagCommand,     AddLyricsCommand, AddInfoCommand,
};

}   // namespace vorlix::cli
