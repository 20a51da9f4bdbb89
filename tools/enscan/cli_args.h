// What the scan and watch command lines share: options given as
// "--name value" or "--name=value", whole numbers in a range, usage errors.
#pragma once

#include <charconv>
#include <optional>
#include <string>
#include <vector>

#include "cli.h"

// Walks the arguments after the command word. Next() loads the next one into
// `arg`, splitting "--name=value"; TakeValue() gives the option's value, from
// after the '=' or from the following argument.
struct CliArgs {
    const std::vector<std::string> &args;
    size_t next = 1;
    size_t at = 0;
    std::string arg;
    std::string value;
    bool inlineValue = false;

    bool Next() {
        if (next >= args.size()) return false;
        at = next++;
        arg = args[at];
        value.clear();
        inlineValue = false;
        if (arg.rfind("--", 0) == 0) {
            size_t equals = arg.find('=');
            if (equals != std::string::npos) {
                value = arg.substr(equals + 1);
                arg = arg.substr(0, equals);
                inlineValue = true;
            }
        }
        return true;
    }

    bool TakeValue(std::string *out) {
        if (inlineValue) {
            *out = value;
            return true;
        }
        if (next >= args.size()) return false;
        *out = args[next++];
        return true;
    }

    // The argument as given, "=value" included.
    const std::string &Given() const { return args[at]; }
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

inline CliRequest UsageError(const std::string &error) {
    CliRequest request;
    request.action = CliAction::UsageError;
    request.error = error;
    return request;
}
