#pragma once
// Commands as data: the shell builds its menus and toolbar from tables of these and asks each
// entry's rules whenever it refreshes, as the update pass of the original framework did.

#include <functional>
#include <string>
#include <vector>

struct CommandEntry {
    int id = 0;
    // Popups and the item, separated by '/'; '&' marks mnemonics; a last element "-" is a
    // separator; empty for commands reached only from the toolbar or a key.
    std::string menuPath;
    // Keys that run the command besides the one in the menu text ("Alt+Backspace").
    std::vector<std::string> moreShortcuts;
    // Status-bar prompt while the item or button is highlighted; empty for none.
    std::string prompt;
    // Null: always enabled (when run is set).
    std::function<bool()> enabled;
    // Null: the item carries no check mark.
    std::function<bool()> checked;
    // Null: no handler, so the item is disabled.
    std::function<void()> run;

    bool IsEnabled() const { return run && (!enabled || enabled()); }
};

using CommandTable = std::vector<CommandEntry>;
