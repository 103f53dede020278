// What --version prints: the same release, copyright and licence lines for both programs.
#pragma once

// "PROGRAM VERSION", the copyright line and the licence line, on standard output.
void PrintVersion(const char* program);
