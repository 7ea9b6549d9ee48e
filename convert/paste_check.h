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

// What a paste left in its target part: the open bodies directly in the part,
// and when there is exactly one, its elements (0 otherwise).
struct PastedContent {
  int32_t openBodies = 0;
  int32_t elements = 0;

  bool operator==(const PastedContent&) const = default;
};

// Reads back the part that a paste went into: Part.HybridBodies and its Count,
// and when that is 1, that collection's Item(1), its HybridShapes and their
// Count. Nothing more is asked for.
PastedContent ReadBackPaste(const host::Ref& part);

// A paste that the run cannot trust: what the read-back found.
struct PasteFinding {
  enum class Kind {
    kLostTwice,   // no open body in the part, after the paste and after its one retry
    kOpenBodies,  // more than one open body in the part
    kElements,    // one open body, with another number of elements than the copied one
  };
  Kind kind = Kind::kLostTwice;
  std::u16string openBody;   // the copied open body's name, as CATIA gives it
  std::u16string partChild;  // the part child it was pasted into
  int32_t copiedElements = 0;
  PastedContent pasted;

  bool operator==(const PasteFinding&) const = default;
};

// What is wrong with `pasted`, the read-back of a paste of an open body with
// `copied_elements` elements; empty when it holds exactly that open body's
// elements in one open body. No open body at all is a copy lost twice: the
// caller asks only after it has tried once more.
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
