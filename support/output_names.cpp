#include "support/output_names.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <system_error>

#include "support/user_error.hpp"

namespace glintara {
namespace fs = std::filesystem;
namespace {

// Linux follows at most 40 links in one name.
constexpr int kMostLinks = 40;

std::size_t fileNameStart(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

bool isDigit(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

[[noreturn]] void cannotResolve(const std::string& path, const std::error_code& error) {
    throw fileError(path, error.message());
}

// A folder's one absolute name, its links followed, as far as it exists.
fs::path resolvedFolder(const std::string& path, const fs::path& folder) {
    std::error_code error;
    fs::path absolute = fs::absolute(folder.empty() ? fs::path(".") : folder, error);
    if (!error) {
        absolute = fs::weakly_canonical(absolute, error);
    }
    if (error) {
        cannotResolve(path, error);
    }
    return absolute;
}

// The file a name leads to: its folder resolved, and its own links followed, to the name a
// link to nothing yet will make.
fs::path resolvedFile(const std::string& path) {
    fs::path at(path);
    for (int hop = 0; hop <= kMostLinks; ++hop) {
        const fs::path name = at.filename();
        if (name.empty() || name == "." || name == "..") {
            return resolvedFolder(path, at);
        }
        at = resolvedFolder(path, at.parent_path()) / name;
        std::error_code error;
        const fs::file_status status = fs::symlink_status(at, error);
        if (error && error != std::errc::no_such_file_or_directory &&
            error != std::errc::not_a_directory) {
            cannotResolve(path, error);
        }
        if (!fs::is_symlink(status)) {
            return at;
        }
        const fs::path target = fs::read_symlink(at, error);
        if (error) {
            cannotResolve(path, error);
        }
        at = target.is_absolute() ? target : at.parent_path() / target;
    }
    cannotResolve(path, std::make_error_code(std::errc::too_many_symbolic_link_levels));
}

std::string paddedNumber(long long number, int width) {
    std::string digits = std::to_string(number);
    if (digits.size() < static_cast<std::size_t>(width)) {
        digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
    }
    return digits;
}

int digitCount(long long number) {
    return static_cast<int>(std::to_string(number).size());
}

// One character of a numbered form's names at a given length of its number: a fixed
// character, any digit, or any digit but 0 (the first of a number wider than its padding).
struct Slot {
    char fixed = 0;
    bool nonZero = false;
};

std::vector<Slot> slotsOf(const std::string& prefix, const std::string& suffix, int digits,
                          int width) {
    std::vector<Slot> slots;
    for (const char c : prefix) {
        slots.push_back({c});
    }
    for (int i = 0; i < digits; ++i) {
        slots.push_back({0, i == 0 && digits > width});
    }
    for (const char c : suffix) {
        slots.push_back({c});
    }
    return slots;
}

// Whether a fixed character can stand where a digit of the other's number is.
bool fitsDigit(char fixed, const Slot& digit) {
    return isDigit(fixed) && !(digit.nonZero && fixed == '0');
}

// A name both slot rows make, if they make one.
std::optional<std::string> commonName(const std::vector<Slot>& a, const std::vector<Slot>& b) {
    if (a.size() != b.size()) {
        return std::nullopt;
    }
    std::string name;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const Slot& x = a[i];
        const Slot& y = b[i];
        if (x.fixed != 0 && y.fixed != 0) {
            if (x.fixed != y.fixed) {
                return std::nullopt;
            }
            name += x.fixed;
        } else if (x.fixed != 0 || y.fixed != 0) {
            const char fixed = x.fixed != 0 ? x.fixed : y.fixed;
            if (!fitsDigit(fixed, x.fixed != 0 ? y : x)) {
                return std::nullopt;
            }
            name += fixed;
        } else {
            name += '1';
        }
    }
    return name;
}

}  // namespace

std::optional<NumberField> numberFieldOf(const std::string& path) {
    const std::size_t nameStart = fileNameStart(path);
    const std::size_t start = path.find('%', nameStart);
    if (start == std::string::npos) {
        return std::nullopt;
    }
    std::size_t at = start + 1;
    while (at < path.size() && isDigit(path[at])) {
        ++at;
    }
    // No digits, or a 0 and at most two digits after it: "%d", "%0d", "%4d" is not taken.
    const std::size_t digits = at - start - 1;
    if (at >= path.size() || path[at] != 'd' || digits > 3 ||
        (digits > 0 && path[start + 1] != '0') || path.find('%', at) != std::string::npos) {
        return std::nullopt;
    }
    const int width = digits > 1 ? std::stoi(path.substr(start + 2, digits - 1)) : 0;
    return NumberField{start, at + 1, width};
}

std::string numberedName(const std::string& path, long long number) {
    const NumberField field = numberFieldOf(path).value();
    return path.substr(0, field.start) + paddedNumber(number, field.width) + path.substr(field.end);
}

NameSet NameSet::single(const std::string& path) {
    NameSet set;
    set.path_ = path;
    set.resolved_.push_back(resolvedFile(path).string());
    return set;
}

NameSet NameSet::numbered(const std::string& path, long long most) {
    NameSet set;
    set.path_ = path;
    set.field_ = numberFieldOf(path).value();
    const std::size_t nameStart = fileNameStart(path);
    const fs::path folder = resolvedFolder(path, fs::path(path.substr(0, nameStart)));
    set.form_ = Form{folder.string(), path.substr(nameStart, set.field_->start - nameStart),
                     path.substr(set.field_->end), set.field_->width, most};
    // The names already there that are links are written through: where they lead counts.
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error && error != std::errc::no_such_file_or_directory) {
        cannotResolve(path, error);
    }
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        const std::string entry = entries->path().string();
        if (entries->is_symlink(error) && set.formMakes(entry)) {
            set.resolved_.push_back(resolvedFile(entry).string());
        }
    }
    if (error && error != std::errc::no_such_file_or_directory) {
        cannotResolve(path, error);
    }
    return set;
}

// Whether the form makes the resolved name, and with a number it writes.
std::optional<std::string> NameSet::formMakes(const std::string& resolved) const {
    const fs::path file(resolved);
    const std::string name = file.filename().string();
    const Form& form = *form_;
    if (file.parent_path().string() != form.folder ||
        name.size() <= form.prefix.size() + form.suffix.size() || !name.starts_with(form.prefix) ||
        !name.ends_with(form.suffix)) {
        return std::nullopt;
    }
    const std::string digits =
        name.substr(form.prefix.size(), name.size() - form.prefix.size() - form.suffix.size());
    long long number = 0;
    // Digits past the largest number (or no digits) are no number the form makes.
    if (!std::all_of(digits.begin(), digits.end(), isDigit) ||
        std::from_chars(digits.data(), digits.data() + digits.size(), number).ec != std::errc() ||
        number < 1 || number > form.most || paddedNumber(number, form.width) != digits) {
        return std::nullopt;
    }
    return name;
}

// A name two numbered forms both make: for each width their numbers may take, slot by slot.
std::optional<std::string> NameSet::formsMeet(const Form& other) const {
    const Form& form = *form_;
    if (form.folder != other.folder) {
        return std::nullopt;
    }
    const auto widths = [](const Form& f) {
        return std::pair{std::max(f.width, 1), std::max(f.width, digitCount(f.most))};
    };
    const auto [firstA, lastA] = widths(form);
    const auto [firstB, lastB] = widths(other);
    for (int a = firstA; a <= lastA; ++a) {
        for (int b = firstB; b <= lastB; ++b) {
            if (auto name = commonName(slotsOf(form.prefix, form.suffix, a, form.width),
                                       slotsOf(other.prefix, other.suffix, b, other.width))) {
                return name;
            }
        }
    }
    return std::nullopt;
}

std::optional<std::string> NameSet::sharedWith(const NameSet& other) const {
    for (const std::string& mine : resolved_) {
        for (const std::string& theirs : other.resolved_) {
            std::error_code error;
            if (mine == theirs || fs::equivalent(mine, theirs, error)) {
                return fs::path(mine).filename().string();
            }
        }
        if (other.form_) {
            if (auto name = other.formMakes(mine)) {
                return name;
            }
        }
    }
    if (form_) {
        for (const std::string& theirs : other.resolved_) {
            if (auto name = formMakes(theirs)) {
                return name;
            }
        }
        if (other.form_) {
            return formsMeet(*other.form_);
        }
    }
    return std::nullopt;
}

}  // namespace glintara
