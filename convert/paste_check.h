#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "host/object.h"

// CATIA's Copy and Paste go through the Windows clipboard, which any program
// may read or replace while a run copies: a paste can answer as done and put
// nothing, or not all, into its target, with no error from CATIA. So every
// paste is read back.
namespace convert {

// The open bodies directly in a paste target before its paste: what the
// site's options put into a new part (CATIA may give every new part a
// geometrical set). The collection is kept for the read-back of that paste:
// CATIA's collections follow what their owner holds.
struct OpenBodiesBefore {
  host::Ref openBodies;  // Part.HybridBodies of the paste target
  int32_t count = 0;
};

// Reads Part.HybridBodies of the paste target and its Count.
OpenBodiesBefore ReadBeforePaste(const host::Ref& part);

// What a paste added to its target part: the new open bodies directly in the
// part, or, when none arrived there, the open bodies in the part's main body
// (a new part's main body holds none); and when exactly one arrived, its
// elements (0 otherwise).
struct PastedContent {
  int32_t openBodies = 0;
  int32_t elements = 0;

  bool operator==(const PastedContent&) const = default;
};

// Reads back the part that a paste went into, `before` read right before
// its first paste: the Count of the kept collection, and when it holds exactly
// one more, its last Item, that open body's HybridShapes and their Count. When
// it holds no more, the paste may have landed in the main body: Part.MainBody,
// its HybridBodies and their Count, and when that is 1, Item(1), HybridShapes
// and Count. A main body made with hybrid design answers Nothing for its
// HybridBodies: no open body arrived there. Nothing more is asked for.
PastedContent ReadBackPaste(const host::Ref& part, const OpenBodiesBefore& before);

// A paste that the run cannot trust: what the read-back found.
struct PasteFinding {
  enum class Kind {
    kLostTwice,   // no new open body, after the paste and after its one retry
    kOpenBodies,  // more than one new open body
    kElements,    // one new open body, with another number of elements than the copied one
  };
  Kind kind = Kind::kLostTwice;
  std::u16string openBody;   // the copied open body's name, as CATIA gives it
  std::u16string partChild;  // the part child it was pasted into
  int32_t copiedElements = 0;
  PastedContent pasted;

  bool operator==(const PasteFinding&) const = default;
};

// What is wrong with `pasted`, the read-back of a paste of an open body with
// `copied_elements` elements; empty when exactly one open body arrived, with
// that open body's elements. No new open body at all is a copy lost twice:
// the caller asks only after it has tried once more.
std::optional<PasteFinding::Kind> WrongPaste(const PastedContent& pasted, int32_t copied_elements);

// Ends the run like an error, but carries no CATIA error: CATIA reported none.
// Thrown by the transfer; caught only by app::Main, which reports it.
class PasteNotTrusted : public std::exception {
 public:
  explicit PasteNotTrusted(PasteFinding finding) : finding_(std::move(finding)) {}
  const PasteFinding& finding() const { return finding_; }
  const char* what() const noexcept override { return "a paste did not arrive as copied"; }

 private:
  PasteFinding finding_;
};

}  // namespace convert
