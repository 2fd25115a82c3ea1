#include "cli/completion.h"

#include <vector>

namespace vorlix::cli {
namespace {

struct OptionName {
    std::string name;          // "--size" or "-o"
    bool takesValue = false;
    std::string description;
};

struct CommandOptions {
    std::string name;
    std::string description;
    std::vector<OptionName> options;
};

// The options that appear in help: hidden ones (the completion option itself) are left out.
std::vector<OptionName> OptionsOf(const CLI::App& app) {
    std::vector<OptionName> names;
    for (const CLI::Option* option : app.get_options()) {
        if (option->get_group().empty() || (option->get_lnames().empty() && option->get_snames().empty())) continue;
        const bool value = option->get_expected_max() != 0;
        for (const std::string& name : option->get_lnames()) names.push_back({"--" + name, value, option->get_description()});
        for (const std::string& name : option->get_snames()) names.push_back({"-" + name, value, option->get_description()});
    }
    return names;
}

std::vector<CommandOptions> CommandsOf(const CLI::App& program) {
    std::vector<CommandOptions> commands;
    for (const CLI::App* command : program.get_subcommands([](const CLI::App*) { return true; })) {
        commands.push_back({command->get_name(), command->get_description(), OptionsOf(*command)});
    }
    return commands;
}

// Single-quoted for the shells: a quote inside ends the quoting, is escaped and begins it again.
std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string Words(const std::vector<OptionName>& options) {
    std::string words;
    for (const OptionName& option : options) words += (words.empty() ? "" : " ") + option.name;
    return words;
}

std::string Bash(const CLI::App& program) {
    const auto commands = CommandsOf(program);
    std::string names;
    for (const auto& command : commands) names += (names.empty() ? "" : "|") + command.name;
    std::string script = "# bash completion for vorlix-cli, made from its command definitions\n"
                         "_vorlix_cli() {\n"
                         "    local cur=${COMP_WORDS[COMP_CWORD]} command= i words\n"
                         "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
                         "        case ${COMP_WORDS[i]} in\n"
                         "        " + names + ") command=${COMP_WORDS[i]}; break ;;\n"
                         "        esac\n"
                         "    done\n"
                         "    case $command in\n";
    std::string top;
    for (const auto& command : commands) top += (top.empty() ? "" : " ") + command.name;
    script += "    '') words=" + Quoted(top + " " + Words(OptionsOf(program))) + " ;;\n";
    for (const auto& command : commands) {
        script += "    " + command.name + ") words=" + Quoted(Words(command.options)) + " ;;\n";
    }
    script += "    esac\n"
              "    if [[ -z $command || $cur == -* ]]; then\n"
              "        COMPREPLY=($(compgen -W \"$words\" -- \"$cur\"))\n"
              "    else\n"
              "        COMPREPLY=($(compgen -f -- \"$cur\"))\n"
              "    fi\n"
              "}\n"
              "complete -o filenames -o bashdefault -F _vorlix_cli vorlix-cli\n";
    return script;
}

// An option as zsh's _arguments takes it: the name, a description without
// the characters its option syntax gives meanings to, and a file for a value.
std::string ZshSpec(const OptionName& option) {
    std::string description;
    for (const char c : option.description) {
        if (c == '[' || c == ']' || c == ':' || c == '\\') continue;
        description += c;
    }
    return Quoted(option.name + "[" + description + "]" + (option.takesValue ? ":value:_files" : ""));
}

std::string Zsh(const CLI::App& program) {
    const auto commands = CommandsOf(program);
    std::string script = "#compdef vorlix-cli\n"
                         "# zsh completion for vorlix-cli, made from its command definitions\n"
                         "_vorlix_cli() {\n"
                         "    local -a commands\n"
                         "    commands=(\n";
    for (const auto& command : commands) {
        std::string description;
        for (const char c : command.description) description += c == ':' ? ' ' : c;
        script += "        " + Quoted(command.name + ":" + description) + "\n";
    }
    script += "    )\n"
              "    if (( CURRENT == 2 )); then\n"
              "        _describe 'command' commands\n";
    for (const OptionName& option : OptionsOf(program)) script += "        compadd -- " + option.name + "\n";
    script += "        return\n"
              "    fi\n"
              "    case ${words[2]} in\n";
    for (const auto& command : commands) {
        script += "    " + command.name + ")\n        _arguments";
        for (const OptionName& option : command.options) script += " \\\n            " + ZshSpec(option);
        script += " \\\n            '*:file:_files' ;;\n";
    }
    script += "    esac\n"
              "}\n"
              "_vorlix_cli \"$@\"\n";
    return script;
}

std::string FishOption(const std::string& condition, const OptionName& option) {
    const bool longName = option.name.compare(0, 2, "--") == 0;
    std::string line = "complete -c vorlix-cli -n " + Quoted(condition) + (longName ? " -l " : " -s ") +
                       option.name.substr(longName ? 2 : 1);
    if (option.takesValue) line += " -r";
    return line + " -d " + Quoted(option.description) + "\n";
}

std::string Fish(const CLI::App& program) {
    const auto commands = CommandsOf(program);
    std::string script = "# fish completion for vorlix-cli, made from its command definitions\n";
    for (const auto& command : commands) {
        script += "complete -c vorlix-cli -f -n '__fish_use_subcommand' -a " + command.name + " -d " +
                  Quoted(command.description) + "\n";
    }
    for (const OptionName& option : OptionsOf(program)) script += FishOption("__fish_use_subcommand", option);
    for (const auto& command : commands) {
        for (const OptionName& option : command.options) {
            script += FishOption("__fish_seen_subcommand_from " + command.name, option);
        }
    }
    return script;
}

}   // namespace

std::optional<std::string> CompletionScript(const CLI::App& program, const std::string& shell) {
    if (shell == "bash") return Bash(program);
    if (shell == "zsh") return Zsh(program);
    if (shell == "fish") return Fish(program);
    return std::nullopt;
}

}   // namespace vorlix::cli
