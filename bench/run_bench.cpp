// Times whole Gliederwerk runs against the simulated CATIA on generated parts
// from 10 to 100,000 open bodies and prints time and peak heap memory per
// open body, and the ratio of the largest to the smallest part per open body.
// Flat ratios mean that nothing in a run grows faster than the part.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "app/main.h"
#include "host/sim/objects.h"
#include "host/sim/session.h"
#include "host/text.h"
#include "tools/sim/scripted_dialogs.h"

namespace {

// Heap accounting for the whole process; a run's figure is its peak above
// the heap in use when it starts.
std::atomic<size_t> g_in_use{0};
std::atomic<size_t> g_peak{0};

void Account(size_t size) {
  const size_t now = g_in_use.fetch_add(size) + size;
  size_t peak = g_peak.load();
  while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
  }
}

}  // namespace

void* operator new(size_t size) {
  // The size is kept in front of the block so that delete can account it.
  auto* block = static_cast<size_t*>(std::malloc(size + sizeof(std::max_align_t)));
  if (block == nullptr) throw std::bad_alloc();
  *block = size;
  Account(size);
  return reinterpret_cast<char*>(block) + sizeof(std::max_align_t);
}
void operator delete(void* pointer) noexcept {
  if (pointer == nullptr) return;
  auto* block = reinterpret_cast<size_t*>(static_cast<char*>(pointer) - sizeof(std::max_align_t));
  g_in_use.fetch_sub(*block);
  std::free(block);
}
void operator delete(void* pointer, size_t) noexcept { operator delete(pointer); }

namespace {

// A part with `open_bodies` open bodies, ten per body, spread over all sides,
// plus a body without open bodies every now and then.
host::sim::PartDocument& Generate(host::sim::Session& session, int open_bodies) {
  const char* prefixes[] = {"AS_Platte_", "DS_Einsatz_", "1.Grund_", "2.Schieber_", "Teil_"};
  auto& document = session.addPartDocument(u"Generiert.CATPart");
  int made = 0;
  for (int body_index = 0; made < open_bodies; ++body_index) {
    auto& body = document.part().bodies().add(host::FromUtf8(prefixes[body_index % 5]) +
                                              host::DecimalText(body_index));
    if (body_index % 7 == 6) continue;
    for (int k = 0; k < 10 && made < open_bodies; ++k, ++made) {
      auto& open_body = body.hybridBodies().add(host::FromUtf8("Fläche_") + host::DecimalText(k));
      open_body.elements() = {u"Skizze.1", u"Extrudieren.1"};
    }
  }
  session.setActiveDocument(&document);
  return document;
}

// The figures are only worth their names: a name built wrongly (a byte
// widened instead of decoded) ends the bench before it measures anything.
void CheckNames() {
  host::sim::Session session;
  const std::u16string& first =
      Generate(session, 1).part().bodies().items()[0]->hybridBodies().items()[0]->name();
  if (first != u"Fläche_0") {
    std::fprintf(stderr, "the first open body is named \"%s\", not \"Fläche_0\"\n",
                 host::ToUtf8(first).c_str());
    std::exit(1);
  }
}

struct Figures {
  int open_bodies;
  double seconds;
  size_t peak_bytes;
  size_t calls;
};

Figures Measure(int open_bodies) {
  auto session = std::make_unique<host::sim::Session>();
  Generate(*session, open_bodies);
  const size_t before = g_in_use.load();
  g_peak.store(before);
  app::ScriptedDialogs dialogs({app::Reply::kOk});
  const auto start = std::chrono::steady_clock::now();
  const app::RunResult result = app::Main(
      [&](std::u16string_view class_name) { return session->attach(class_name); }, dialogs);
  const auto stop = std::chrono::steady_clock::now();
  if (result.outcome != app::Outcome::kConverted || session->liveReferences() != 0) {
    std::fprintf(stderr, "run on %d open bodies did not convert cleanly\n", open_bodies);
    std::exit(1);
  }
  return {open_bodies, std::chrono::duration<double>(stop - start).count(), g_peak.load() - before,
          session->calls().size()};
}

}  // namespace

int main() {
  CheckNames();
  const int sizes[] = {10, 100, 1000, 10000, 100000};
  std::vector<Figures> figures;
  std::printf("%12s %12s %16s %16s %14s\n", "open bodies", "seconds", "us/open body", "peak KiB",
              "bytes/open body");
  for (const int size : sizes) {
    // The best of three runs, so that a busy moment does not count.
    Figures best = Measure(size);
    for (int round = 0; round < 2; ++round) {
      const Figures again = Measure(size);
      if (again.seconds < best.seconds) best.seconds = again.seconds;
    }
    figures.push_back(best);
    std::printf("%12d %12.4f %16.2f %16zu %14.0f   (%zu calls, %.1f per open body)\n", size,
                best.seconds, best.seconds * 1e6 / size, best.peak_bytes / 1024,
                static_cast<double>(best.peak_bytes) / size, best.calls,
                static_cast<double>(best.calls) / size);
  }
  const Figures& small = figures.front();
  const Figures& large = figures.back();
  const auto per = [](double value, int n) { return value / n; };
  std::printf("\nlargest/smallest per open body: time %.2f, peak memory %.2f, calls %.2f\n",
              per(large.seconds, large.open_bodies) / per(small.seconds, small.open_bodies),
              per(static_cast<double>(large.peak_bytes), large.open_bodies) /
                  per(static_cast<double>(small.peak_bytes), small.open_bodies),
              per(static_cast<double>(large.calls), large.open_bodies) /
                  per(static_cast<double>(small.calls), small.open_bodies));
  return 0;
}
