// The editor: its screen, the key loop with the grid edits, and the quick help.
#pragma once

#include <cstdint>
#include <string_view>

// The cursor: CursorX is the screen column of the brick under it (2, 5, ..., 35), CursorY its
// screen row (8..13). DrawGrid derives CurrentRow (1..6) and CurrentBitColumn (odd, 1..23).
extern int16_t CursorX;
extern int16_t CursorY;
extern int16_t CurrentRow;
extern int16_t CurrentBitColumn;

// The credit line on row 3 of the editor and help screens.
inline constexpr std::string_view CreditLine = "Written by the qxedit team";

// --- editor screen --------------------------------------------------------------------------
void DrawMainScreen();
void DrawGrid();
void DrawRowText(int row);
void DrawCursorBlock();
// Steps 3 and 4 of DrawGrid alone: CurrentRow and CurrentBitColumn from the cursor, and the
// position line, white on black.
void DrawPositionLine();

// --- key loop and grid edits ----------------------------------------------------------------
// Runs until Esc or quit-and-save; quit-and-save stores the level on screen and sets SaveRequested.
void RunEditor();
void SetBrick(int code);
void FillRow(int row, int code);
void FillColumn(int cell, int code);
void CycleBrick();

// --- quick help -----------------------------------------------------------------------------
void ShowQuickHelp();
void WaitForEnter();

// The cursor back to zero, as at program start.
void ResetEditor();
