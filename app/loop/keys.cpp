/*
 * Maps key codes to the loop's actions and prints the help. No key and bare modifiers do nothing,
 * 's' or 'S' toggles rotation, and every other code exits.
 */
#include "app/loop/keys.hpp"

#include <ostream>

#include "app/loop/format_line.hpp"
#include "app/loop/platform.hpp"

namespace glintara {
namespace {

constexpr int kToggleLower = 's';
constexpr int kToggleUpper = 'S';
// X keysyms of the bare modifiers: Shift, Control, Caps/Shift Lock, Meta, Alt, Super, Hyper.
constexpr int kFirstModifier = 0xffe1;
constexpr int kLastModifier = 0xffee;
constexpr int kAltGr = 0xfe03;  // ISO_Level3_Shift

// The keysyms 0xffe1 through 0xffee and AltGr count as no key, so pressing Shift on its way to S
// does not quit.
bool isBareModifier(int keyCode) {
    return (keyCode >= kFirstModifier && keyCode <= kLastModifier) || keyCode == kAltGr;
}

}  // namespace

KeyAction classifyKey(int keyCode) {
    if (keyCode == kNoKey || isBareModifier(keyCode)) {
        return KeyAction::None;
    }
    if (keyCode == kToggleLower || keyCode == kToggleUpper) {
        return KeyAction::ToggleRotation;
    }
    return KeyAction::Exit;
}

void printKeyHelp(std::ostream& out) {
    LineBuffer line;
    // The help goes through formatLine, so each line is cut at 63 characters.
    formatLine(line, "\"S\" Key       : Rotate Stop/Start");
    out << line.data() << '\n';
    formatLine(line, "Any Other Key : Exit");
    out << line.data() << '\n';
    out.flush();
}

}  // namespace glintara
