#include "tools/sim/tree.h"

#include <cstdio>
#include <unordered_set>

#include "host/sim/objects.h"
#include "host/text.h"

namespace tools {
namespace {

using host::sim::Document;
using host::sim::HybridBodies;
using host::sim::Part;
using host::sim::PartDocument;
using host::sim::Product;
using host::sim::ProductDocument;

class TreeWriter {
 public:
  std::string take() { return std::move(out_); }

  void line(const std::string& prefix, bool last, const std::string& text) {
    out_ += prefix + (last ? "└─ " : "├─ ") + text + "\n";
  }
  static std::string child(const std::string& prefix, bool last) {
    return prefix + (last ? "   " : "│  ");
  }

  void openBodies(const HybridBodies& list, const std::string& prefix, bool more_after) {
    const auto& items = list.items();
    for (size_t i = 0; i < items.size(); ++i) {
      const bool last = i + 1 == items.size() && !more_after;
      std::string elements;
      for (const auto& element : items[i]->elements())
        elements += (elements.empty() ? "" : ", ") + Printable(element);
      line(prefix, last,
           "◇ " + Printable(items[i]->name()) + (elements.empty() ? "" : "  (" + elements + ")"));
    }
  }

  void part(Part& part, const std::string& prefix) {
    const auto& bodies = part.bodies().items();
    const bool loose = !part.hybridBodies().items().empty();
    for (size_t i = 0; i < bodies.size(); ++i) {
      const bool last = i + 1 == bodies.size() && !loose;
      line(prefix, last, "■ " + Printable(bodies[i]->name()));
      openBodies(bodies[i]->hybridBodies(), child(prefix, last), false);
    }
    openBodies(part.hybridBodies(), prefix, false);
  }

  void product(const Product& product, const std::string& prefix) {
    const auto& children = product.children();
    for (size_t i = 0; i < children.size(); ++i) {
      const bool last = i + 1 == children.size();
      const Product& child_product = *children[i];
      Document* document = child_product.document();
      const bool own = document != nullptr && document->product() == &child_product;
      std::string label = Printable(child_product.partNumber());
      if (own) label += "  [" + Printable(document->name()) + "]";
      line(prefix, last, (own ? "▣ " : "▢ ") + label);
      const std::string below = child(prefix, last);
      if (auto* part_document = dynamic_cast<PartDocument*>(own ? document : nullptr))
        part(part_document->part(), below);
      this->product(child_product, below);
    }
  }

 private:
  std::string out_;
};

}  // namespace

std::string Printable(std::u16string_view text) {
  std::u16string plain;
  std::string out;
  const auto flush = [&] {
    out += host::ToUtf8(plain);
    plain.clear();
  };
  for (const char16_t c : text) {
    if (c >= 0x20 && c != 0x7F) {
      plain += c;
      continue;
    }
    flush();
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
    out += escape;
  }
  flush();
  return out;
}

std::string SessionTree(const host::sim::Session& session) {
  // Documents that a product holds are drawn where they are held.
  std::unordered_set<const Document*> held;
  for (Document* document : session.documents()) {
    Product* own = document->product();
    if (own != nullptr && own->parentProduct() != nullptr) held.insert(document);
  }
  TreeWriter tree;
  std::string out;
  for (Document* document : session.documents()) {
    if (held.count(document) != 0) continue;
    const bool active = document == session.activeDocument();
    out += Printable(document->name()) + "  (" + Printable(document->type()) +
           (active ? ", active" : "") + ")\n";
    if (auto* part_document = dynamic_cast<PartDocument*>(document)) {
      tree.part(part_document->part(), "");
    } else if (auto* product_document = dynamic_cast<ProductDocument*>(document)) {
      tree.line("", true, "▣ " + Printable(product_document->root().partNumber()));
      tree.product(product_document->root(), "   ");
    }
    out += tree.take();
  }
  return out;
}

}  // namespace tools
