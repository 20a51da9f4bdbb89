// The command-line layer that scan, watch and bandscan share: options given
// as "--name value" or "--name=value" (parsed with CLI11), whole numbers in a
// range, words from a list, and one usage line for whatever is wrong.
#pragma once

#include <charconv>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli.h"
#include "radio_cli.h"

namespace CLI {
class App;
}

// One command's options. Each option's text is checked as the command line
// is read, in its order, so the first thing wrong is the one reported.
class CommandLine {
public:
    // Checks an option's text and stores its value; returns the usage line
    // when the text is wrong, empty when it is taken.
    using Take = std::function<std::string(const std::string &text)>;

    CommandLine();
    ~CommandLine();
    CommandLine(const CommandLine &) = delete;
    CommandLine &operator=(const CommandLine &) = delete;

    void Value(const std::string &name, Take take);
    void Flag(const std::string &name, bool *set);

    // Reads args[1...] (args[0] is the command word). The arguments that are
    // no option go to *operands; false with the usage line in *error.
    bool Parse(const std::vector<std::string> &args, std::vector<std::string> *operands, std::string *error);

private:
    std::unique_ptr<CLI::App> app_;
    std::vector<std::string> valueNames_;
    std::vector<std::string> flagNames_;
};

// A whole decimal number from low to high, nothing else in the text.
template <typename Number>
std::optional<Number> WholeNumber(const std::string &text, Number low, Number high) {
    Number value = 0;
    const char *end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end || value < low || value > high) return std::nullopt;
    return value;
}

// A number option: "NAME needs a whole number RANGE, not 'TEXT'" when wrong.
template <typename Number, typename Target>
CommandLine::Take NumberIn(const std::string &name, Number low, Number high, const std::string &range,
                           Target *target) {
    return [=](const std::string &text) -> std::string {
        const std::optional<Number> number = WholeNumber<Number>(text, low, high);
        if (!number) return name + " needs a whole number " + range + ", not '" + text + "'";
        *target = *number;
        return {};
    };
}

// A word option: one of `words`, each with its value; "NAME is LIST, not 'TEXT'".
template <typename Value>
CommandLine::Take WordOf(const std::string &name, std::vector<std::pair<std::string, Value>> words,
                         const std::string &list, Value *target) {
    return [=](const std::string &text) -> std::string {
        for (const auto &[word, value] : words) {
            if (text == word) {
                *target = value;
                return {};
            }
        }
        return name + " is " + list + ", not '" + text + "'";
    };
}

// The options that scan and watch share; `tableWord` is the --format word of
// the human-readable report ("table" for scan, "text" for watch).
template <typename Options>
void AddRunOptions(CommandLine &line, Options *options, const std::string &tableWord) {
    line.Value("--count", NumberIn<uint16_t>("--count", 1, 65535, "from 1 to 65535", &options->count));
    line.Value("--timeout", NumberIn<uint16_t>("--timeout", 1, 65535, "from 1 to 65535", &options->timeoutMs));
    line.Value("--pace", WordOf<Pace>("--pace", {{"fast", Pace::Fast}, {"realtime", Pace::Realtime}},
                                      "'realtime' or 'fast'", &options->pace));
    line.Value("--format", WordOf<OutputFormat>("--format", {{tableWord, OutputFormat::Table}, {"json", OutputFormat::Json}},
                                                "'" + tableWord + "' or 'json'", &options->format));
    line.Flag("--trace", &options->trace);
    AddRadioOptions(line, &options->radio);
}

// The command's one operand (what = "recording", "source") into *operand;
// false with the usage line (`missing` when there is none) in *error.
bool TakeOperand(const std::vector<std::string> &operands, const std::string &what, const std::string &missing,
                 std::string *operand, std::string *error);

inline CliRequest UsageError(const std::string &error) {
    CliRequest request;
    request.action = CliAction::UsageError;
    request.error = error;
    return request;
}
