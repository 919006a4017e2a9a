// The files a program's outputs and input stand for, and whether two of them meet at one file.
// Every spelling of a name (relative, with "..", through linked folders) and the links the name
// passes through, a link to a file yet to be made included, lead to one resolved name; a
// numbered name ("star-%04d.png") stands for every name its numbers make.
#pragma once

#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace glintara {

// A printf number in a file name: "%d", or "%0Nd" for N digits at least ("%0d" is "%d", as
// FFmpeg takes it).
struct NumberField {
    std::size_t start = 0;  // where the '%' is
    std::size_t end = 0;    // just past the 'd'
    int width = 0;          // the least digits written
};

// The number field of the path's file name, where it holds exactly one; a '%' in a folder's
// name is a character like any other.
std::optional<NumberField> numberFieldOf(const std::string& path);

// The path with `number` written into its file name's number field, which it must have.
std::string numberedName(const std::string& path, long long number);

// What one name stands for, resolved when it is made.
class NameSet {
  public:
    static constexpr long long kUnbounded = std::numeric_limits<long long>::max();

    // One file: `path`, its folder and its links resolved.
    static NameSet single(const std::string& path);
    // The numbered names 1 to `most` of a path with a number field, and the links already
    // among them resolved.
    static NameSet numbered(const std::string& path, long long most = kUnbounded);
    // Throws UserError "<path>: <the system's reason>" when a folder on the way cannot be
    // read, or links go round in a circle.

    const std::string& path() const { return path_; }
    bool isNumbered() const { return field_.has_value(); }

    // A file both may write or read, as a name that makes it ("s-7.png"), if there is one.
    std::optional<std::string> sharedWith(const NameSet& other) const;

  private:
    // A numbered name's form: its resolved folder, and the file name's parts round the number.
    struct Form {
        std::string folder;
        std::string prefix;
        std::string suffix;
        int width = 0;
        long long most = kUnbounded;
    };

    std::optional<std::string> formMakes(const std::string& resolved) const;
    std::optional<std::string> formsMeet(const Form& other) const;

    std::string path_;
    std::optional<NumberField> field_;
    std::optional<Form> form_;
    // Resolved names: the file itself, or the targets of the links a numbered name will
    // write through.
    std::vector<std::string> resolved_;
};

}  // namespace glintara
