// Temporary directories and whole-file helpers for tests.
#include "tests/support/temp_dir.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace leafmark::test {

namespace fs = std::filesystem;

TTempDir::TTempDir() {
  // counter is shared by every TTempDir in the process, so two made in the same clock tick still
  // get different names.
  static std::atomic<int> counter{0};
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  // create_directory with an error code returns false when the name exists or cannot be made.
  // After 100 names, the constructor throws.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path candidate = fs::temp_directory_path() /
                               ("leafmark-test-" + std::to_string(stamp) + "-" + std::to_string(counter++));
    std::error_code error;
    if (fs::create_directory(candidate, error)) {
      path_ = candidate.string();
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary directory");
}

TTempDir::~TTempDir() {
  // Errors are collected rather than thrown, so a failed removal never throws from the destructor.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::string TTempDir::File(const std::string& name) const { return (fs::path(path_) / name).string(); }

void WriteFileBytes(const std::string& name, const std::vector<std::uint8_t>& bytes) {
  // trunc drops earlier content. A failed open or a failed write both leave the stream failed, and
  // the single check after write catches either.
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + name);
}

void WriteFileText(const std::string& name, const std::string& text) {
  WriteFileBytes(name, std::vector<std::uint8_t>(text.begin(), text.end()));
}

std::vector<std::uint8_t> ReadFileBytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  // Binary mode reads every byte as stored, with no line-ending translation.
  if (!in) throw std::runtime_error("cannot read " + name);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::map<std::string, std::vector<std::uint8_t>> FilesBelow(const std::string& dir) {
  std::map<std::string, std::vector<std::uint8_t>> files;
  // The iterator throws std::filesystem::filesystem_error when dir is missing. Keys use "/" and
  // the map sorts them, so two trees compare equal whatever order they are listed in.
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file()) files[entry.path().lexically_relative(dir).generic_string()] = ReadFileBytes(entry.path().string());
  }
  return files;
}

}  // namespace leafmark::test
