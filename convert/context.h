#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "convert/display_hold.h"
#include "convert/names.h"
#include "convert/progress.h"
#include "convert/stop_request.h"
#include "host/object.h"

namespace convert {

// The run's shared record: one instance, owned by app::Main for one run and
// passed to each stage. Every reference lives until it is overwritten or the
// run ends; nothing is reset at the end.
struct ConversionContext {
  host::Ref application;   // set when attaching
  host::Ref partDocument;  // the active document, converted to a part document

  host::Ref productDocument;  // the new product document
  host::Ref rootProduct;      // its root product, named after the part
  host::Ref ejectorSide;      // "Auswerferseite"
  host::Ref nozzleSide;       // "Düsenseite"
  host::Ref otherSide;        // "Sonstiges"

  host::Ref componentProducts;   // child products of the current body component
  std::u16string partChildName;  // the part child being made, and its paste target's name

  host::Ref bodies;       // the part's body collection
  host::Ref currentBody;  // the body being transferred
  host::Ref rootParent;   // the root product's parent, as a product document

  // Every part number given in this run (the root's, the side products', the
  // components' and the part children's), so that each new one is unique.
  PartNumbers partNumbers;

  // The user's display settings, held off while the run converts.
  DisplayHold display;
  // Open while the run converts, closed before the display is given back;
  // the run stops at a check point when a stop is asked for meanwhile.
  std::optional<StopWindow> stopWindow;
  // Open bodies copied into their part children so far.
  int32_t transferredOpenBodies = 0;
  // Where the transfer stands while it runs an open body's steps, from their
  // first call to the last call of its paste's check (the status bar shows
  // it before the slow ones); empty elsewhere.
  std::optional<Progress> place;
};

}  // namespace convert
