// Time for reading a level file (the header test and 25 reads, each reopening the file) and for
// writing the assembler source, both in a scratch directory.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "console/console.h"
#include "io/io_error.h"
#include "support/editor_start.h"
#include "support/test_backend.h"
#include "files/asm_writer.h"
#include "files/level_file.h"
#include "level/level.h"

namespace {

// A level file in the published layout, with every level byte different from its neighbours.
std::string LevelFileBytes() {
  std::string bytes = std::string("**TI85**\x1A\x0C\x00", 11) + std::string(40, ' ') + "ZS";
  bytes += std::string("\xE2\x01\x0C\x00\xD2\x01\x0C\x08", 8) + "QXLEVELS" + std::string(18, '\xEE');
  for (int i = 0; i < 450; ++i) bytes.push_back(static_cast<char>(i * 37 + 11));
  return bytes + "\x00\x00";
}

// Runs the benchmark in a fresh directory of its own, removed afterwards.
class ScratchDirectory {
 public:
  ScratchDirectory() : previous_(std::filesystem::current_path()) {
    char pattern[] = "/tmp/qxedit-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    path_ = pattern;
    std::filesystem::current_path(path_);
  }
  ~ScratchDirectory() {
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(path_);
  }

 private:
  std::filesystem::path previous_;
  std::string path_;
};

void ReadWholeLevelFile(const char* name) {
  LevelFileState file;
  AssignLevelFile(file, name);
  if (!OpenLevelFile(file)) std::abort();
  ReopenLevelFile(file);
  if (!CheckLevelFileHeader(file)) std::abort();
  for (int16_t level = 0; level < LevelCount; ++level) ReadLevelFromFile(file, testEditor.levels.LevelStore, level);
  CloseLevelFile(file);
}

void BM_ReadLevelFile(benchmark::State& state) {
  ScratchDirectory scratch;
  std::string bytes = LevelFileBytes();
  if (state.range(0) == 0) bytes.resize(69);  // cut after the name: every level byte is past the end
  std::ofstream("LEVELS.85S", std::ios::binary) << bytes;
  TestBackend backend;
  StartFresh(backend);
  for (auto _ : state) {
    ReadWholeLevelFile("LEVELS.85S");
    benchmark::DoNotOptimize(testEditor.levels.LevelStore.data());
  }
  if (PendingIoError() != 0) state.SkipWithError("input/output error");
}
BENCHMARK(BM_ReadLevelFile)->ArgName("full")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

class GoOn final : public SavePointCheck {
 public:
  void AtSavePoint(SavePoint) override {}
};

// The whole save: the source made, the file flushed to disk and renamed over the one before.
void BM_WriteAsmSource(benchmark::State& state) {
  ScratchDirectory scratch;
  ClearIoError();
  LevelSet levels = DefaultLevels;
  auto asmFile = std::make_unique<AsmSave>();
  GoOn goOn;
  for (auto _ : state) WriteAsmSource(*asmFile, levels, goOn);
  if (PendingIoError() != 0) state.SkipWithError("input/output error");
}
BENCHMARK(BM_WriteAsmSource)->Unit(benchmark::kMicrosecond);

}  // namespace
