// Time for the painter to turn a frame into terminal bytes: the first screen on a terminal of
// unknown contents, and the frames of a cursor move and of a level change.
#include <benchmark/benchmark.h>

#include "terminal/painter.h"
#include "terminal/terminal_description.h"
#include "driver/program.h"
#include "editor/editor.h"
#include "level/level.h"
#include "support/editor_start.h"
#include "support/test_backend.h"

namespace {

struct Frames {
  ScreenGrid first, moved, nextLevel;
};

// The editor's own frames: the first screen, after a cursor right, after "=".
Frames EditorFrames() {
  TestBackend backend;
  StartEditorOnBuiltInLevels(backend);
  Frames frames;
  frames.first = ConsoleScreen(testEditor.console);
  testEditor.CursorX = 5;  // one brick right
  DrawGrid(testEditor);
  DrawCursorBlock(testEditor);
  frames.moved = ConsoleScreen(testEditor.console);
  StoreLevel(testEditor.levels, testEditor.levels.CurrentLevel);
  ShowLevel(testEditor, 1);
  DrawGrid(testEditor);
  DrawCursorBlock(testEditor);
  frames.nextLevel = ConsoleScreen(testEditor.console);
  return frames;
}

TerminalDescription Xterm() {
  TerminalDescription description = DescribeTerminal("xterm-256color");
  description.utf8 = true;
  return description;
}

void Paint(benchmark::State& state, const TerminalDescription& description, TerminalScreen& screen,
           const ScreenGrid& frame, PaintBuffer& buffer) {
  buffer.length = 0;
  if (!PaintFrame(description, screen, frame, buffer)) state.SkipWithError("paint buffer full");
  benchmark::DoNotOptimize(buffer.bytes.data());
}

void BM_PaintFirstScreen(benchmark::State& state) {
  const TerminalDescription description = Xterm();
  const Frames frames = EditorFrames();
  static PaintBuffer buffer;
  for (auto _ : state) {
    int rows = static_cast<int>(state.range(0)), columns = static_cast<int>(state.range(1));
    TerminalScreen screen = UnknownTerminalScreen(rows, columns);
    Paint(state, description, screen, frames.first, buffer);
  }
  state.counters["bytes"] = static_cast<double>(buffer.length);
}
BENCHMARK(BM_PaintFirstScreen)->ArgNames({"rows", "columns"})->Args({25, 80})->Args({60, 200});

// A frame after another: the painter compares all 2,000 cells and writes what changed.
void BM_PaintChange(benchmark::State& state, bool nextLevel) {
  const TerminalDescription description = Xterm();
  const Frames frames = EditorFrames();
  const ScreenGrid& changed = nextLevel ? frames.nextLevel : frames.moved;
  static PaintBuffer buffer;
  TerminalScreen screen = UnknownTerminalScreen(ScreenRows, ScreenColumns);
  Paint(state, description, screen, frames.first, buffer);
  bool back = false;
  for (auto _ : state) {
    Paint(state, description, screen, back ? frames.first : changed, buffer);
    back = !back;
  }
  state.counters["bytes"] = static_cast<double>(buffer.length);
}
BENCHMARK_CAPTURE(BM_PaintChange, cursor_move, false);
BENCHMARK_CAPTURE(BM_PaintChange, next_level, true);

}  // namespace
