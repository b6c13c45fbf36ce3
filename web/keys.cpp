/*
 * Turns the text the page sends for its keys and on-screen buttons into SDL key symbols and
 * joystick button numbers. Both lookups are exact, case-sensitive matches that keep no state. The
 * web layer calls them while it builds SDL events: a key without a match still goes on as
 * SDLK_UNKNOWN, while a button without one gives -1 and its event is dropped.
 */
#include "keys.h"

#include <cctype>
#include <cstring>

#include "controls.h"

namespace {

struct NamedKey {
    const char* code;
    SDLKey key;
};

// Keys that type no single character, by their place.
constexpr NamedKey kNamedKeys[] = {
    {"Enter", SDLK_RETURN},         {"NumpadEnter", SDLK_KP_ENTER},   {"Escape", SDLK_ESCAPE},
    {"Tab", SDLK_TAB},              {"Backspace", SDLK_BACKSPACE},    {"Delete", SDLK_DELETE},
    {"Insert", SDLK_INSERT},        {"Home", SDLK_HOME},              {"End", SDLK_END},
    {"PageUp", SDLK_PAGEUP},        {"PageDown", SDLK_PAGEDOWN},      {"ArrowUp", SDLK_UP},
    {"ArrowDown", SDLK_DOWN},       {"ArrowLeft", SDLK_LEFT},         {"ArrowRight", SDLK_RIGHT},
    {"ShiftLeft", SDLK_LSHIFT},     {"ShiftRight", SDLK_RSHIFT},      {"ControlLeft", SDLK_LCTRL},
    {"ControlRight", SDLK_RCTRL},   {"AltLeft", SDLK_LALT},           {"AltRight", SDLK_RALT},
    {"MetaLeft", SDLK_LSUPER},      {"MetaRight", SDLK_RSUPER},       {"CapsLock", SDLK_CAPSLOCK},
    {"NumLock", SDLK_NUMLOCK},      {"ScrollLock", SDLK_SCROLLOCK},   {"Pause", SDLK_PAUSE},
    {"PrintScreen", SDLK_PRINT},    {"ContextMenu", SDLK_MENU},       {"NumpadAdd", SDLK_KP_PLUS},
    {"NumpadSubtract", SDLK_KP_MINUS}, {"NumpadMultiply", SDLK_KP_MULTIPLY}, {"NumpadDivide", SDLK_KP_DIVIDE},
    {"NumpadDecimal", SDLK_KP_PERIOD}, {"NumpadEqual", SDLK_KP_EQUALS},
};

// The keypad's digits (Numpad0 to Numpad9) and F1 to F15 run in order in
// SDL's numbering: `first` is the key of the number `lowest`.
SDLKey numbered_key(const char* code, const char* prefix, int lowest, int highest, SDLKey first)
{
    const size_t length = std::strlen(prefix);
    // At least one and at most two characters must follow the prefix, so a bare "F" fails here and
    // `number` below cannot pass 99.
    if (std::strncmp(code, prefix, length) != 0 || code[length] == 0 || std::strlen(code + length) > 2)
        return SDLK_UNKNOWN;
    int number = 0;
    for (const char* c = code + length; *c != 0; ++c) {
        if (!std::isdigit(static_cast<unsigned char>(*c)))
            return SDLK_UNKNOWN;
        number = number * 10 + (*c - '0');
    }
    if (number < lowest || number > highest)
        return SDLK_UNKNOWN;
    // For "F5" this is SDLK_F1 + 5 - 1; for "Numpad7", SDLK_KP0 + 7 - 0.
    return static_cast<SDLKey>(first + number - lowest);
}

} // namespace

// Place is tried before character, since keypad keys type characters too: "Numpad5" typing "5"
// must give SDLK_KP5, not the key of the main row's 5.
SDLKey key_for_browser(const char* code, const char* key)
{
    if (code == nullptr || key == nullptr)
        return SDLK_UNKNOWN;
    for (const NamedKey& named : kNamedKeys)
        if (std::strcmp(code, named.code) == 0)
            return named.key;
    if (SDLKey pad = numbered_key(code, "Numpad", 0, 9, SDLK_KP0); pad != SDLK_UNKNOWN)
        return pad;
    if (SDLKey function = numbered_key(code, "F", 1, 15, SDLK_F1); function != SDLK_UNKNOWN)
        return function;
    // One printable ASCII character: SDL numbers these keys by the character,
    // letters in lower case.
    const unsigned char c = static_cast<unsigned char>(key[0]);
    // An empty `key` fails the first test, so key[1] is read only when key[0] is a character. "A"
    // and "a" both give 'a' (97); a UTF-8 letter such as "é" starts above '~' and is refused.
    if (c >= ' ' && c <= '~' && key[1] == 0)
        return static_cast<SDLKey>(std::tolower(c));
    return SDLK_UNKNOWN;
}

int button_for_name(const char* name)
{
    struct NamedButton {
        const char* name;
        HandheldButton button;
    };
    static constexpr NamedButton kButtons[] = {
        {"START", kButtonStart}, {"SELECT", kButtonSelect}, {"A", kButtonA}, {"B", kButtonB},
        {"X", kButtonX},         {"Y", kButtonY},           {"L", kButtonL}, {"R", kButtonR},
    };
    // The caller tests for a negative result before it narrows the number to Uint8.
    if (name == nullptr)
        return -1;
    for (const NamedButton& entry : kButtons)
        if (std::strcmp(name, entry.name) == 0)
            return entry.button;
    return -1;
}
