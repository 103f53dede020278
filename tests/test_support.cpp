#include "test_support.h"

#include "driver/program.h"

void StartFresh(TestBackend& backend) {
  StartConsoleWith(backend);
  ResetProgramState();
}

int RunProgramWith(TestBackend& backend, std::initializer_list<const char*> arguments) {
  StartFresh(backend);
  std::vector<const char*> argv{"qxedit"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  try {
    RunProgram(static_cast<int>(argv.size()), argv.data());
  } catch (const ProgramExit& exit) {
    return exit.status;
  }
}

std::string ScreenText(const ScreenGrid& screen, int column, int row, int length) {
  std::string text;
  for (int c = column; c < column + length; ++c) text.push_back(static_cast<char>(screen[row - 1][c - 1].code));
  return text;
}

std::string ScreenText(int column, int row, int length) { return ScreenText(ConsoleScreen(), column, row, length); }

std::string ScreenRowText(int row) {
  std::string text = ScreenText(1, row, ScreenColumns);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\xFF')) text.pop_back();
  return text;
}

ScreenCell CellAt(int column, int row) { return ConsoleScreen()[row - 1][column - 1]; }
