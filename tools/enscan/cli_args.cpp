// The shared command-line layer over CLI11: our options registered with it,
// its findings and ours turned into one usage line.
#include "cli_args.h"

#include <algorithm>

#include <CLI/CLI.hpp>

namespace {

// Thrown out of CLI11's parse by an option whose text is wrong.
struct UsageLine {
    std::string text;
};

bool Listed(const std::vector<std::string> &names, const std::string &name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace

CommandLine::CommandLine() : app_(std::make_unique<CLI::App>()) {
    app_->set_help_flag(); // the tool prints its own help text
    app_->allow_extras();  // operands and unknown options are told apart below
}

CommandLine::~CommandLine() = default;

void CommandLine::Value(const std::string &name, Take take) {
    valueNames_.push_back(name);
    app_->add_option_function<std::string>(name,
                                           [take, name](const std::string &text) {
                                               const std::string problem = take(text);
                                               if (!problem.empty()) throw UsageLine{problem};
                                           })
        ->trigger_on_parse(); // checked in the command line's order; the last one given counts
}

void CommandLine::Flag(const std::string &name, bool *set) {
    flagNames_.push_back(name);
    app_->add_flag_callback(name, [set] { *set = true; });
}

bool CommandLine::Parse(const std::vector<std::string> &args, std::vector<std::string> *operands,
                        std::string *error) {
    // CLI11 reads "--name=" as the option alone and takes the next argument
    // for its value, and accepts "--flag=true": split the one, refuse the other.
    std::vector<std::string> given;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string &arg = args[i];
        const size_t equals = arg.find('=');
        if (arg.rfind("--", 0) == 0 && equals != std::string::npos) {
            const std::string name = arg.substr(0, equals);
            if (Listed(flagNames_, name)) {
                *error = "unknown option '" + arg + "'";
                return false;
            }
            if (Listed(valueNames_, name)) {
                given.push_back(name);
                given.push_back(arg.substr(equals + 1));
                continue;
            }
        }
        given.push_back(arg);
    }
    std::vector<std::string> reversed(given.rbegin(), given.rend()); // the order CLI11 consumes
    try {
        app_->parse(reversed);
    } catch (const UsageLine &line) {
        *error = line.text;
        return false;
    } catch (const CLI::ParseError &problem) {
        // An option takes whatever follows it as its value, so what CLI11 can
        // find wrong is a value option given last.
        if (!given.empty() && Listed(valueNames_, given.back())) {
            *error = given.back() + " needs a value";
        } else {
            *error = problem.what();
        }
        return false;
    }
    for (const std::string &extra : app_->remaining()) {
        if (extra.size() > 1 && extra[0] == '-') {
            *error = "unknown option '" + extra + "'";
            return false;
        }
        operands->push_back(extra);
    }
    return true;
}

bool TakeOperand(const std::vector<std::string> &operands, const std::string &what, const std::string &missing,
                 std::string *operand, std::string *error) {
    if (operands.empty()) {
        *error = missing;
        return false;
    }
    if (operands.size() > 1) {
        *error = "more than one " + what + " given ('" + operands[0] + "' and '" + operands[1] + "')";
        return false;
    }
    *operand = operands[0];
    return true;
}
