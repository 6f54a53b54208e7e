#pragma once
// Build flags of the framework. Both are false in this build and nothing in the shell assigns
// them; EDITOR is read by the game-setting loader, REFLECT by nothing in the shell.
class Define {
public:
    Define() = delete;

    static inline bool REFLECT = false;
    static inline bool EDITOR = false;
};
