/*
 * Initialises each VARIANT as empty, so the destructor can clear even elements never written to.
 */
#include "host/com/scoped_variant.h"

namespace host::com {

VariantArray::VariantArray(size_t size) : variants_(size) {
  for (VARIANT& variant : variants_) VariantInit(&variant);
}

VariantArray::~VariantArray() {
  for (VARIANT& variant : variants_) VariantClear(&variant);
}

}  // namespace host::com
