#include "test_support.h"

#include "console/console_backend.h"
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

std::string VisibleDifference(const ScreenGrid& a, const ScreenGrid& b) {
  for (int row = 0; row < ScreenRows; ++row)
    for (int column = 0; column < ScreenColumns; ++column) {
      ScreenCell x = a[row][column], y = b[row][column];
      bool same = x.code == y.code && Background(x.attribute) == Background(y.attribute) &&
                  (IsBlankCode(x.code) || Foreground(x.attribute) == Foreground(y.attribute));
      if (!same)
        return "cell " + std::to_string(column + 1) + "," + std::to_string(row + 1) + ": " +
               std::to_string(x.code) + "/" + std::to_string(x.attribute) + " vs " + std::to_string(y.code) + "/" +
               std::to_string(y.attribute);
    }
  return "";
}
