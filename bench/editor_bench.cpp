// Time for one key press through the editor's key loop, and for the whole first screen.
#include <benchmark/benchmark.h>

#include "console/console_backend.h"
#include "console/pc_keyboard.h"
#include "driver/program.h"
#include "editor/editor.h"
#include "level/level.h"
#include "support/editor_start.h"

namespace {

// Feeds the same key once per benchmark iteration, then Esc to end the key loop. With
// `typeahead` the next key is always said to be waiting already, as in a burst of keys.
class BenchBackend final : public ConsoleBackend {
 public:
  BenchBackend(benchmark::State& state, int key, bool typeahead = false)
      : state_(state), key_(key), typeahead_(typeahead) {}
  void PresentFrame(const ScreenGrid& screen) override { benchmark::DoNotOptimize(&screen); }
  int ReadKey() override { return state_.KeepRunning() ? key_ : EscCode; }
  bool KeyIsWaiting() override { return typeahead_; }
  void Finish(const ScreenGrid&, bool, std::string_view) override {}

 private:
  benchmark::State& state_;
  int key_;
  bool typeahead_;
};

// One key: dispatch, the grid redrawn, the cursor block.
void BM_Key(benchmark::State& state, int key) {
  BenchBackend backend(state, key);
  StartEditorOnBuiltInLevels(backend);
  RunEditor(testEditor);
}
BENCHMARK_CAPTURE(BM_Key, cursor_right, 'M');
BENCHMARK_CAPTURE(BM_Key, cycle_brick, ' ');
BENCHMARK_CAPTURE(BM_Key, next_level, '=');

// One key while the next is already waiting: dispatch and the position line, no grid.
void BM_KeyInTypeahead(benchmark::State& state, int key) {
  BenchBackend backend(state, key, true);
  StartEditorOnBuiltInLevels(backend);
  RunEditor(testEditor);
}
BENCHMARK_CAPTURE(BM_KeyInTypeahead, cursor_right, 'M');
BENCHMARK_CAPTURE(BM_KeyInTypeahead, next_level, '=');

void BM_FirstScreen(benchmark::State& state) {
  BenchBackend backend(state, EscCode);
  for (auto _ : state) StartEditorOnBuiltInLevels(backend);
}
BENCHMARK(BM_FirstScreen);

}  // namespace
