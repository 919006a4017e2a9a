// The command-line syntax both programs share: "--name value" or "--name=value" for an option
// that takes a value, switches alone, "--help" or "-h" anywhere, "--" before operands that
// begin with a dash, and "-" as an operand. Each program gives a table of its options.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <opencv2/core.hpp>

#include "core/controls.hpp"

namespace glintara {

struct HelpRequested {};
struct UsageError {
    std::string message;
};

template <typename Options>
using CommandLine = std::variant<Options, HelpRequested, UsageError>;

// One option of a program: a switch, or an option that takes a value (exactly one of the two
// setters is given). A value that is optional is taken joined by '=' or as the next argument
// when that does not begin with a dash; without one, the setter is given an empty value.
template <typename Options>
struct OptionRule {
    std::string_view name;       // "--angle"
    std::string_view shortName;  // "-q", or empty
    void (*setSwitch)(Options& options) = nullptr;
    std::optional<UsageError> (*setValue)(std::string_view value, Options& options) = nullptr;
    bool valueOptional = false;
    const Control* control = nullptr;  // an option of the table of controls instead
};

// --size N or WxH: a canvas whose sides are each a multiple of 8 from 128 to 4096.
std::optional<UsageError> readCanvas(std::string_view value, cv::Size& canvas);

// --NAME VALUE for a control of the table, into `controls`; --center X,Y sets center-x and
// center-y at once.
std::optional<UsageError> readControlOption(const Control& control, std::string_view value,
                                            Controls& controls);
std::optional<UsageError> readCenter(std::string_view value, Controls& controls);
// --react SOURCE:CONTROL=AMOUNT ("beat:angle=30", "loudness:zoom=3"): the reaction row of that
// source and control set to AMOUNT.
std::optional<UsageError> readReaction(std::string_view value, Controls& controls);

template <typename Options>
std::optional<UsageError> setSampleCenter(std::string_view value, Options& options) {
    return readCenter(value, options.controls);
}
template <typename Options>
std::optional<UsageError> setReaction(std::string_view value, Options& options) {
    return readReaction(value, options.controls);
}

// A program's own rules, then one for every control of the table, --center, and with
// `reactions`, --react: for the options of any program with `controls`.
template <typename Options>
std::vector<OptionRule<Options>> withControlOptions(std::span<const OptionRule<Options>> own,
                                                    bool reactions = true) {
    std::vector<OptionRule<Options>> rules(own.begin(), own.end());
    for (const Control& control : controlTable()) {
        if (!control.reaction) {
            // A switch given alone is on: --fill.
            rules.push_back({control.option, "", nullptr, nullptr,
                             control.kind == ControlKind::Switch, &control});
        }
    }
    rules.push_back({"--center", "", nullptr, setSampleCenter<Options>});
    if (reactions) {
        rules.push_back({"--react", "", nullptr, setReaction<Options>});
    }
    return rules;
}

// The help lines of the table's options, their descriptions starting at `column`; with
// `reactions`, --react's too.
std::string controlOptionsHelp(std::size_t column, bool reactions = true);

// Reads the options into `options` by their rules, and gives the operands in order; or the
// request for help, or the first mistake.
template <typename Options>
std::variant<std::vector<std::string>, HelpRequested, UsageError> readArguments(
    int argc, const char* const* argv, std::span<const OptionRule<Options>> rules,
    Options& options) {
    std::vector<std::string> operands;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (optionsEnded || arg == "-" || !arg.starts_with("-")) {
            operands.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            return HelpRequested{};
        }
        const std::size_t equals = arg.find('=');
        const std::string_view name = arg.substr(0, equals);
        const OptionRule<Options>* rule = nullptr;
        for (const OptionRule<Options>& each : rules) {
            if (name == each.name || (!each.shortName.empty() && name == each.shortName)) {
                rule = &each;
            }
        }
        if (rule == nullptr || (rule->setSwitch != nullptr && equals != std::string_view::npos)) {
            return UsageError{"unknown option '" + std::string(arg) + "'"};
        }
        if (rule->setSwitch != nullptr) {
            rule->setSwitch(options);
            continue;
        }
        // A switch of the table given alone takes the next argument only when that is one of
        // its words: "--fill in.png" is on, and in.png an operand.
        const bool switchAlone = rule->control != nullptr &&
                                 rule->control->kind == ControlKind::Switch && i + 1 < argc &&
                                 !readControlValue(*rule->control, argv[i + 1]);
        const bool valueFollows =
            i + 1 < argc && !switchAlone &&
            !(rule->valueOptional && std::string_view(argv[i + 1]).starts_with("-"));
        if (equals == std::string_view::npos && !valueFollows && !rule->valueOptional) {
            return UsageError{std::string(rule->name) + " needs a value"};
        }
        std::string_view value;
        if (equals != std::string_view::npos) {
            value = arg.substr(equals + 1);
        } else if (valueFollows) {
            value = argv[++i];
        }
        std::optional<UsageError> mistake =
            rule->control != nullptr ? readControlOption(*rule->control, value, options.controls)
                                     : rule->setValue(value, options);
        if (mistake) {
            return *mistake;
        }
    }
    return operands;
}

// The whole command line: the options by their rules, then the operands handed to
// `takeOperands`, which sets them or says what is wrong with them.
template <typename Options>
CommandLine<Options> parseArguments(
    int argc, const char* const* argv, std::span<const OptionRule<Options>> rules,
    std::optional<UsageError> (*takeOperands)(const std::vector<std::string>& operands,
                                              Options& options)) {
    Options options;
    auto read = readArguments<Options>(argc, argv, rules, options);
    if (std::holds_alternative<HelpRequested>(read)) {
        return HelpRequested{};
    }
    if (auto* mistake = std::get_if<UsageError>(&read)) {
        return *mistake;
    }
    if (std::optional<UsageError> mistake =
            takeOperands(std::get<std::vector<std::string>>(read), options)) {
        return *mistake;
    }
    return options;
}

}  // namespace glintara
