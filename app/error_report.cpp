#include "app/error_report.h"

#include "app/texts.h"

namespace app {

Box ErrorReportBox(const host::Error& error) {
  return {std::u16string(texts::kApplicationTitle),
          texts::ErrorReportText(error.number(), error.description()), texts::kErrorReportStyle};
}

}  // namespace app
