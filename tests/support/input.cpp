/*
 * Turns input events into the hook's words and joins them, poll by poll, into the value of
 * FXHOOK_EVENTS; a button's number is part of its word, so press(3) is jd3.
 */
#include "input.h"

namespace fxtest {

Event press(int button)
{
    return {"jd" + std::to_string(button)};
}

Event release(int button)
{
    return {"ju" + std::to_string(button)};
}

Event key()
{
    return {"key"};
}

Event key_up()
{
    return {"keyup"};
}

Event quit()
{
    return {"quit"};
}

Event motion()
{
    return {"motion"};
}

Event axis()
{
    return {"axis"};
}

// The hook's form: "N:ev+ev;M:ev".
std::pair<const std::string, std::string> script(const std::vector<Poll>& polls)
{
    std::string text;
    // Poll 2 with press(1) and press(8), then poll 5 with quit(), gives 2:jd1+jd8;5:quit.
    for (const Poll& p : polls) {
        if (!text.empty())
            text += ";";
        text += std::to_string(p.poll) + ":";
        for (std::size_t i = 0; i < p.events.size(); ++i)
            text += (i > 0 ? "+" : "") + p.events[i].word;
    }
    return {"FXHOOK_EVENTS", text};
}

} // namespace fxtest
