// type_probe.exe: attaches to the running "CATIA.Application" through the
// program's COM binding and reports, for the application, every document and
// the objects under the active part, the type name and which of the host's
// kinds the binding's "is a kind" check accepts. The check walks the type
// information's base interfaces across the process boundary. For the
// application and its documents collection it also reports whether
// IDispatch::GetIDsOfNames knows each name given.
//
//   type_probe.exe [NAME...]
//
// Output: one JSON object per line, {"path": ..., "type": ..., "kinds": [...]}
// or {"path": ..., "name": ..., "known": true|false}, then "done"; exit 1
// (with the error on stderr) when a host call fails.

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/com/attach.h"
#include "host/com/dispatch_object.h"
#include "host/com/interface_cache.h"
#include "host/error.h"
#include "host/members.h"
#include "host/operations.h"
#include "host/text.h"

namespace {

constexpr std::u16string_view kKinds[] = {
    host::kind::kAnyObject,
    host::kind::kApplication,
    host::kind::kDocuments,
    host::kind::kDocument,
    host::kind::kPartDocument,
    host::kind::kProductDocument,
    host::kind::kPart,
    host::kind::kBodies,
    host::kind::kBody,
    host::kind::kHybridBodies,
    host::kind::kHybridBody,
    host::kind::kHybridShapes,
    host::kind::kProduct,
    host::kind::kProducts,
    host::kind::kSelection,
    host::kind::kWindows,
    host::kind::kWindow,
    host::kind::kViewer,
    u"Collection",
    u"IDispatch",
};

void Report(const std::string& path, const host::Ref& object) {
  nlohmann::ordered_json kinds = nlohmann::ordered_json::array();
  for (const std::u16string_view kind : kKinds) {
    if (object->isA(kind)) kinds.push_back(host::ToUtf8(kind));
  }
  const nlohmann::ordered_json line = {
      {"path", path}, {"type", host::ToUtf8(host::TypeNameOf(object))}, {"kinds", kinds}};
  std::puts(line.dump().c_str());
}

void ReportNames(const char* path, const host::Ref& object,
                 const std::vector<std::u16string>& names) {
  IDispatch* dispatch = dynamic_cast<host::com::DispatchObject&>(*object.get()).dispatch();
  for (const std::u16string& name : names) {
    bool known = true;
    try {
      host::com::LookUpDispid(dispatch, name);
    } catch (const host::Error& error) {
      if (error.number() != host::hresult::kUnknownName) throw;
      known = false;
    }
    const nlohmann::ordered_json line = {
        {"path", path}, {"name", host::ToUtf8(name)}, {"known", known}};
    std::puts(line.dump().c_str());
  }
}

void Probe(const std::vector<std::u16string>& names) {
  const host::Ref application = host::com::AttachHost(host::kApplicationClass);
  Report("application", application);
  const host::Ref documents = host::Documents(application);
  Report("documents", documents);
  const int32_t count = host::Count(documents);
  for (int32_t i = 1; i <= count; ++i) {
    const host::Ref document = host::Item(documents, i);
    Report("document:" + host::ToUtf8(host::Name(document)), document);
  }
  const host::Ref active = host::ActiveDocument(application);
  Report("selection", host::SelectionOf(active));
  const host::Ref part = host::PartOf(active);
  Report("part", part);
  const host::Ref bodies = host::BodiesOf(part);
  Report("bodies", bodies);
  const host::Ref body = host::Item(bodies, 1);
  Report("body", body);
  const host::Ref open_bodies = host::HybridBodies(body);
  Report("hybridBodies", open_bodies);
  const host::Ref open_body = host::Item(open_bodies, 1);
  Report("hybridBody", open_body);
  Report("hybridShapes", host::HybridShapes(open_body));
  Report("partHybridBodies", host::HybridBodies(part));
  Report("product", host::RootProductOf(active));
  const host::Ref windows = host::Windows(application);
  Report("windows", windows);
  const host::Ref window = host::ActiveWindow(application);
  Report("window", window);
  Report("viewer", host::ViewerOf(window));
  ReportNames("application", application, names);
  ReportNames("documents", documents, names);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::u16string> names;
  for (int i = 1; i < argc; ++i) names.push_back(host::FromUtf8(argv[i]));
  const host::com::Apartment apartment;
  try {
    Probe(names);
  } catch (const host::Error& error) {
    std::fprintf(stderr, "type_probe: %ld %s\n", static_cast<long>(error.number()),
                 host::ToUtf8(error.description()).c_str());
    return 1;
  }
  std::puts("done");
  return 0;
}
