// Time for one key press through the editor's key loop, and for the whole first screen.
#include <benchmark/benchmark.h>

#include <array>

#include "console/console_backend.h"
#include "driver/program.h"
#include "driver/program_state.h"
#include "editor/editor.h"
#include "level/level.h"

namespace {

// Feeds one key of a repeating pattern per benchmark iteration, then Esc to end the loop.
class BenchBackend final : public ConsoleBackend {
 public:
  BenchBackend(benchmark::State& state, std::array<int, 4> keys) : state_(state), keys_(keys) {}
  void PresentFrame(const ScreenGrid& screen) override { benchmark::DoNotOptimize(&screen); }
  int ReadKey() override { return state_.KeepRunning() ? keys_[next_++ % keys_.size()] : 27; }
  void Finish(const ScreenGrid&, bool, std::string_view) override {}

 private:
  benchmark::State& state_;
  std::array<int, 4> keys_;
  size_t next_ = 0;
};

void StartEditorOnDefaults(ConsoleBackend& backend) {
  StartConsoleWith(backend);
  ResetProgramState();
  for (int16_t level = 0; level < LevelCount; ++level) RestoreDefaultLevel(level);
  SetBackgroundColor(7);
  ClearScreen();
  LoadLevel(0);
  DrawMainScreen();
  SetTextColor(15);
  CursorX = 2;
  CursorY = 8;
  DrawGrid();
  DrawCursorBlock();
}

void BM_KeyCursorRight(benchmark::State& state) {
  BenchBackend backend(state, {'M', 'M', 'M', 'M'});
  StartEditorOnDefaults(backend);
  RunEditor();
}
BENCHMARK(BM_KeyCursorRight);

void BM_KeyCycleBrick(benchmark::State& state) {
  BenchBackend backend(state, {' ', ' ', ' ', ' '});
  StartEditorOnDefaults(backend);
  RunEditor();
}
BENCHMARK(BM_KeyCycleBrick);

void BM_KeyNextLevel(benchmark::State& state) {
  BenchBackend backend(state, {'=', '=', '=', '='});
  StartEditorOnDefaults(backend);
  RunEditor();
}
BENCHMARK(BM_KeyNextLevel);

void BM_FirstScreen(benchmark::State& state) {
  BenchBackend backend(state, {27, 27, 27, 27});
  for (auto _ : state) StartEditorOnDefaults(backend);
}
BENCHMARK(BM_FirstScreen);

}  // namespace
