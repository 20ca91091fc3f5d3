#pragma once
#include <string>
#include <vector>

// Internal to kernel/: what a Linux child program gets as its environment.

// The store as NAME=value texts, followed by the host's TERM, HOME, USER,
// LANG, LC_* and TZ where the store has no variable of that name.
std::vector<std::string> EnvironmentForChild();
