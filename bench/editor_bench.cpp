// Time for one key press through the editor's key loop, and for the whole first screen.
#include <benchmark/benchmark.h>

#include "console/console_backend.h"
#include "driver/program.h"
#include "editor/editor.h"
#include "level/level.h"

namespace {

constexpr int Esc = 27;

// Feeds the same key once per benchmark iteration, then Esc to end the key loop.
class BenchBackend final : public ConsoleBackend {
 public:
  BenchBackend(benchmark::State& state, int key) : state_(state), key_(key) {}
  void PresentFrame(const ScreenGrid& screen) override { benchmark::DoNotOptimize(&screen); }
  int ReadKey() override { return state_.KeepRunning() ? key_ : Esc; }
  void Finish(const ScreenGrid&, bool, std::string_view) override {}

 private:
  benchmark::State& state_;
  int key_;
};

void StartOnDefaults(ConsoleBackend& backend) {
  StartConsoleWith(backend);
  ResetProgramState();
  for (int16_t level = 0; level < LevelCount; ++level) RestoreDefaultLevel(level);
  SetBackgroundColor(ColorLightGrey);
  ClearScreen();
  ShowFirstLevel();
}

// One key: dispatch, the grid redrawn, the cursor block.
void BM_Key(benchmark::State& state, int key) {
  BenchBackend backend(state, key);
  StartOnDefaults(backend);
  RunEditor();
}
BENCHMARK_CAPTURE(BM_Key, cursor_right, 'M');
BENCHMARK_CAPTURE(BM_Key, cycle_brick, ' ');
BENCHMARK_CAPTURE(BM_Key, next_level, '=');

void BM_FirstScreen(benchmark::State& state) {
  BenchBackend backend(state, Esc);
  for (auto _ : state) StartOnDefaults(backend);
}
BENCHMARK(BM_FirstScreen);

}  // namespace
