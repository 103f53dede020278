// The program flow: start, level source, editing run, save, farewell and exit status.
#pragma once

#include "editor/editor.h"
#include "files/asm_writer.h"

// The name the program's reports on standard error begin with.
constexpr const char* ProgramName = "qxedit";

// The exit status after quit-and-save: QXLEVELS.ASM was written.
constexpr int SavedStatus = 2;

// Runs the whole program on a fresh editor state whose console is started; never returns (the
// console ends the run).
[[noreturn]] void RunProgram(EditorState& editor, int argumentCount, const char* const* arguments);

// The check the source writer makes at each save point. Up to the rename a break ends the run
// with nothing saved, and a recorded failure with its report; from the rename on the file is
// saved, and the run finishes as a save whatever comes.
void StopAtSavePoint(Console& console, SavePoint point);

// Loads level 1 and draws the editor screen, the grid and the cursor block on the cleared screen.
void ShowFirstLevel(EditorState& editor);

// Why a level file named on the command line is not used. The codes are those of the messages.
enum FatalFileCode : char {
  FileNotFound = 'N',   // "That file doesn't seem to exist!"
  FileNotLevelSet = 'F',  // "That file doesn't seem to be in the proper format!"
};
// Shows the message for the code and ends with 0.
[[noreturn]] void FatalFileError(Console& console, FatalFileCode code);
