#pragma once

#include <QString>

namespace cdesk {

class Operator;

// What a text send does with characters the devices would show as "？".
enum class UnshowablePolicy {
    Ask,    // the window: a Yes/No question, "No" the default; "No" sends nothing
    Warn,   // the command line: the warning, then the send goes on
    Refuse, // the command line with --strict: the warning as a refusal
};

// Runs before anything of a text send goes out. True when the send goes on: the text has no
// such character, or the policy lets it pass. Each different character is named once.
bool acceptUnshowable(Operator& op, const QString& text, UnshowablePolicy policy);

} // namespace cdesk
