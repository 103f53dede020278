// The program driver's own state, read by the editor (quit-and-save) and the source writer.
#pragma once

extern bool SaveRequested;     // set only by quit-and-save
extern bool UseDefaultLevels;  // true when the command line holds no level file
