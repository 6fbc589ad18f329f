// Extraction speed of the archive layer against bsdtar and cabextract on the same archives.
// Usage: archive_bench [MiB of documents, default 64] [repetitions, default 3]
// Prints MB/s of expanded data (best of the repetitions, process start included for the
// tools) and our speed as a ratio of theirs.
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/archive/archive.h"
#include "support/lzx_cab.h"

namespace fs = std::filesystem;
namespace ar = vexra::platform::archive;

namespace {

// True when the shell's `command -v` finds the tool; its output goes to /dev/null, so probing
// prints nothing.
bool have(const std::string& tool) {
  return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs the command through the shell and counts only exit status 0 as success.
bool sh(const std::string& cmd) { return std::system(cmd.c_str()) == 0; }

std::string q(const fs::path& p) { return "'" + p.string() + "'"; }

// Documents as mailed: mostly compressible text-like data, some already-compressed bytes.
std::vector<vexra::testing::CabFile> make_documents(std::size_t total) {
  // A fixed seed gives every run the same documents, so timings from separate runs compare like
  // with like.
  std::mt19937_64 gen(42);
  const char* words[] = {"planning ", "application ", "site ", "boundary ", "elevation ", "drawing ",
                         "north ", "rear ", "extension ", "storey ", "roof ", "window "};
  std::vector<vexra::testing::CabFile> docs;
  std::size_t made = 0;
  for (int i = 0; made < total; ++i) {
    // Each document is 1 MiB plus up to 3 MiB more, clipped to what is left. With 63 MiB made of a
    // 64 MiB total, the last one is exactly 1 MiB.
    std::size_t size = std::min<std::size_t>(total - made, (1u << 20) + gen() % (3u << 20));
    std::string data;
    data.reserve(size);
    // Every fourth document (i = 3, 7, 11, …) is random bytes named .jpg. The rest are repeated
    // words named .txt.
    bool random = i % 4 == 3;
    while (data.size() < size) {
      if (random)
        data.push_back(static_cast<char>(gen()));
      else
        data += words[gen() % 12];
    }
    // Appending whole words can overshoot by up to one word, so the document is cut back to the
    // exact size.
    data.resize(size);
    docs.push_back({"doc" + std::to_string(i) + (random ? ".jpg" : ".txt"), std::move(data)});
    made += size;
  }
  return docs;
}

// Returns the shortest wall time over `reps` runs, or -1 as soon as one run fails. `out` is
// removed before each run so every extraction starts from an empty directory, and again at the
// end. Callers treat a value of 0 or less as no result.
double best_seconds(int reps, const fs::path& out, const std::function<bool()>& run) {
  // A huge start value, so the first repetition always replaces it.
  double best = 1e30;
  for (int r = 0; r < reps; ++r) {
    fs::remove_all(out);
    auto t0 = std::chrono::steady_clock::now();
    if (!run()) return -1;
    std::chrono::duration<double> d = std::chrono::steady_clock::now() - t0;
    best = std::min(best, d.count());
  }
  fs::remove_all(out);
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t mib = argc > 1 ? std::stoul(argv[1]) : 64;
  int reps = argc > 2 ? std::stoi(argv[2]) : 3;
  // mkdtemp replaces the XXXXXX in place inside the string's buffer, so afterwards `tmpl` names
  // the directory it created.
  std::string tmpl = (fs::temp_directory_path() / "vexra-archive-bench-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) return 1;
  fs::path dir = tmpl;

  // MiB to bytes: 64 << 20 = 67108864.
  auto docs = make_documents(mib << 20);
  std::uint64_t bytes = 0;
  std::string names;
  fs::create_directories(dir / "src");
  for (const auto& d : docs) {
    std::ofstream(dir / "src" / d.name, std::ios::binary) << d.data;
    // A space-led list of bare names, appended to the zip and gcab command lines. These run after
    // `cd` into src, so the names resolve there.
    names += " " + d.name;
    bytes += d.data.size();
  }

  struct Case { std::string label; fs::path file; bool cab; };
  std::vector<Case> cases;
  // A case is added only when its tool exists and building the archive succeeded. The LZX cabinet
  // below is written in process, so it is always present.
  if (have("zip") && sh("cd " + q(dir / "src") + " && zip -q ../docs.zip" + names))
    cases.push_back({"ZIP deflate", dir / "docs.zip", false});
  if (have("gcab") && sh("cd " + q(dir / "src") + " && gcab -c ../none.cab" + names))
    cases.push_back({"CAB none", dir / "none.cab", true});
  if (have("gcab") && sh("cd " + q(dir / "src") + " && gcab -c -z ../mszip.cab" + names))
    cases.push_back({"CAB MSZIP", dir / "mszip.cab", true});
  std::ofstream(dir / "lzx.cab", std::ios::binary) << vexra::testing::make_cab(docs);
  cases.push_back({"CAB LZX (stored blocks)", dir / "lzx.cab", true});

  const bool bsdtar = have("bsdtar"), cabextract = have("cabextract");
  ar::Limits limits;
  // The extraction limit is set to twice the expanded size, so the benchmark's own archives are
  // never refused for size.
  limits.max_total_bytes = bytes * 2;
  std::printf("%.0f MiB in %zu documents, best of %d\n\n", bytes / 1048576.0, docs.size(), reps);
  std::printf("%-24s %10s %10s %8s %11s %8s\n", "archive", "ours MB/s", "bsdtar", "ratio", "cabextract", "ratio");
  // Decimal MB/s of expanded data: 67108864 bytes in 0.5 s gives 134.2. A failed case (s ≤ 0)
  // shows 0.
  auto mbs = [&](double s) { return s > 0 ? bytes / 1e6 / s : 0.0; };
  fs::path out = dir / "out";
  for (const auto& c : cases) {
    double ours = best_seconds(reps, out, [&] { return ar::extract(c.file, out, limits).ok(); });
    double tar = bsdtar ? best_seconds(reps, out, [&] {
      // bsdtar's -C needs an existing directory, and best_seconds has just removed it.
      fs::create_directories(out);
      return sh("bsdtar -xf " + q(c.file) + " -C " + q(out));
    }) : -1;
    // cabextract is timed only on the cabinet cases.
    double cabx = (cabextract && c.cab) ? best_seconds(reps, out, [&] {
      return sh("cabextract -q -d " + q(out) + " " + q(c.file));
    }) : -1;
    std::printf("%-24s %10.1f", c.label.c_str(), mbs(ours));
    // Their time over ours: bsdtar at 2 s against our 1 s prints 2.00x.
    if (tar > 0) std::printf(" %10.1f %7.2fx", mbs(tar), tar / ours); else std::printf(" %10s %8s", "-", "-");
    if (cabx > 0) std::printf(" %11.1f %7.2fx", mbs(cabx), cabx / ours); else std::printf(" %11s %8s", "-", "-");
    std::printf("\n");
  }
  std::printf("\nratio = their time / our time (above 1: we are faster)\n");
  fs::remove_all(dir);
  return 0;
}
