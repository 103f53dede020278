// The program flow: start, level source, editing run, save, farewell and exit status.
#pragma once

// Runs the whole program on an already started console; never returns (the console ends the run).
[[noreturn]] void RunProgram(int argumentCount, const char* const* arguments);

// Loads level 1 and draws the editor screen, the grid and the cursor block on the cleared screen.
void ShowFirstLevel();

// Everything the program keeps, back to zero, as at program start.
void ResetProgramState();

// Shows the message for code 'N' (cannot be opened) or 'F' (not a level set) and ends with 0.
[[noreturn]] void FatalFileError(char code);
