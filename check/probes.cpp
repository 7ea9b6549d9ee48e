// The check's points. Each probe makes what it needs in documents of its own
// and notes what CATIA answers; none touches a document the user had open.
// The names the probes give carry a "GWP_" prefix, which no part of the
// user's is likely to bear.

#include "check/probes.h"

#include <algorithm>
#include <functional>
#include <optional>

#include "app/texts.h"
#include "check/test_part.h"
#include "check/texts.h"
#include "convert/conversion.h"
#include "convert/paste_check.h"
#include "convert/transfer.h"
#include "host/error.h"
#include "host/members.h"
#include "host/operations.h"
#include "host/text.h"

namespace check {
namespace {

using host::Ref;

std::u16string Number(int64_t number) { return host::DecimalText(number); }

// --- What the probes share -------------------------------------------------------

std::vector<std::u16string> DocumentNames(const Ref& application) {
  const Ref documents = host::Documents(application);
  std::vector<std::u16string> names;
  const int32_t count = host::Count(documents);
  for (int32_t i = 1; i <= count; ++i) names.push_back(host::Name(host::Item(documents, i)));
  return names;
}

// The names in `after` that are not in `before`, each in its numbered form.
std::u16string NewNames(const std::vector<std::u16string>& before,
                        const std::vector<std::u16string>& after) {
  std::u16string list;
  for (const auto& name : after) {
    if (std::find(before.begin(), before.end(), name) != before.end()) continue;
    if (!list.empty()) list += u", ";
    list += NumberedForm(name);
  }
  return list.empty() ? std::u16string(texts::kNone) : list;
}

Ref NewProductDocument(const Ref& application) {
  return host::As(host::Add(host::Documents(application), host::document_kind::kProduct),
                  host::kind::kProductDocument);
}

// A new product document with one part child named `name`, and that part
// child's part, found as the conversion finds its paste target.
struct PartChild {
  Ref document;
  Ref part;
};

PartChild NewPartChild(const Ref& application, std::u16string_view name) {
  PartChild made;
  made.document = NewProductDocument(application);
  host::AddProductChild(host::ChildProducts(host::RootProductOf(made.document)),
                        host::document_kind::kPart, name);
  made.part = convert::FindPasteTarget(made.document, name);
  return made;
}

// A part of its own with one open body directly in it, of two points: what
// the probes copy.
struct Source {
  Ref document;
  Ref openBody;
};
inline constexpr std::u16string_view kSourceName = u"GWP_Quelle";

Source NewSource(const Ref& application) {
  Source source;
  source.document = host::Add(host::Documents(application), host::document_kind::kPart);
  const Ref part = host::PartOf(source.document);
  source.openBody = host::AddItem(host::HybridBodies(part));
  host::SetName(source.openBody, kSourceName);
  const Ref factory = host::ShapeFactoryOf(part);
  host::AppendShape(source.openBody, host::AddPoint(factory, 1, 2, 3));
  host::AppendShape(source.openBody, host::AddPoint(factory, 4, 5, 6));
  host::UpdatePart(part);
  return source;
}

// Selects the source's open body alone and copies it, as the conversion does.
void CopySource(const Source& source) {
  host::SelectionClear(host::SelectionOf(source.document));
  host::SelectionAdd(host::SelectionOf(source.document),
                     host::As(source.openBody, host::kind::kAnyObject));
  host::SelectionCopy(host::SelectionOf(source.document));
}

// Pastes the last copy onto `target` through `document`'s selection.
void PasteOnto(const Ref& document, const Ref& target) {
  host::SelectionClear(host::SelectionOf(document));
  host::SelectionAdd(host::SelectionOf(document), host::As(target, host::kind::kAnyObject));
  host::SelectionPaste(host::SelectionOf(document));
  host::SelectionClear(host::SelectionOf(document));
}

// A lookup's answer, noted under `label`: the part number found, or that
// none was; the error number of a lookup that found nothing is noted apart,
// so that a CATIA that answers another number is seen to find what ours
// finds.
void NoteFound(Observation& seen, const std::u16string& label, const std::function<Ref()>& lookup) {
  std::u16string found;
  const auto failure = FailureOf([&] { found = host::PartNumber(lookup()); });
  seen.note(label, failure ? std::u16string(texts::kNotFound) : found);
  if (failure) seen.note(label + u": Fehlernummer", host::HexText(failure->number()));
}

// A call's answer: accepted, or refused with its number.
std::u16string Accepted(const std::function<void()>& call) {
  const auto failure = FailureOf(call);
  if (!failure) return std::u16string(texts::kAccepted);
  return std::u16string(texts::kRefused) + u" (" + host::HexText(failure->number()) + u")";
}

// An open body's number of elements.
int32_t ElementCount(const Ref& open_body) { return host::Count(host::HybridShapes(open_body)); }

// The number of open bodies in a HybridBodies answer: a hybrid body's is
// Nothing, and it holds none.
int32_t OpenBodyCount(const Ref& open_bodies) { return open_bodies ? host::Count(open_bodies) : 0; }

// The open bodies that a part child holds with elements, directly in its part
// and then in its main body, with their numbers of elements: what the
// conversion copied there, wherever the site's CATIA pastes, without the
// empty open bodies that a site's options put into every new part (the
// newPart and pasteLands points tell those apart; the conversion's own check
// reports an empty copy).
std::u16string CopiesIn(const Ref& part) {
  std::u16string list;
  for (const Ref& open_bodies :
       {host::HybridBodies(part), host::HybridBodies(host::MainBodyOf(part))}) {
    const int32_t count = OpenBodyCount(open_bodies);
    for (int32_t i = 1; i <= count; ++i) {
      const Ref open_body = host::Item(open_bodies, i);
      const int32_t elements = ElementCount(open_body);
      if (elements == 0) continue;
      if (!list.empty()) list += u", ";
      list += host::Name(open_body) + u" (" + Number(elements) + u")";
    }
  }
  return list.empty() ? std::u16string(texts::kNone) : list;
}

// The product tree below `product` as lines: each product's part number
// (read from its reference product), indented by its depth; a part child's
// line ends with the open bodies of its part.
void ReadBack(const Ref& product, int depth, std::u16string& out) {
  const Ref reference = host::ReferenceProductOf(product);
  if (!out.empty()) out += u'\n';
  // The root is named after the test part's document, which CATIA numbers.
  const std::u16string number = host::PartNumber(reference);
  out += std::u16string(static_cast<size_t>(2 * depth), u' ') +
         (depth == 0 ? NumberedForm(number) : number);
  const Ref parent = host::ParentOf(reference);
  if (host::TypeNameOf(parent) == host::kind::kPartDocument)
    out += u" \u2192 " + CopiesIn(host::PartOf(parent));
  const Ref children = host::ChildProducts(product);
  const int32_t count = host::Count(children);
  for (int32_t i = 1; i <= count; ++i) ReadBack(host::Item(children, i), depth + 1, out);
}

class NeverStop final : public convert::StopRequests {
  void setOpen(bool) override {}
  bool requested() const override { return false; }
};

// Gliederwerk's conversion of the part in `context`, as Gliederwerk runs it
// after its info box, `never` its stop port (declared before the context,
// whose stop window points to it to the end). A conversion that fails ends
// as Gliederwerk's does: converting ends (the user's display settings go
// back) and then `ended` runs, unless CATIA is gone, when converting is
// abandoned, as nothing can be given back. Answers what the conversion's own
// check of a paste did not trust, as Gliederwerk's report words it, and
// nothing after a clean run; every other failure is thrown on.
std::optional<std::u16string> ConvertAsGliederwerk(convert::ConversionContext& context,
                                                   NeverStop& never,
                                                   const std::function<void()>& ended) {
  try {
    convert::Convert(context, never);
  } catch (const convert::PasteNotTrusted& untrusted) {
    convert::EndConverting(context);
    ended();
    return app::texts::PasteFindingText(untrusted.finding());
  } catch (const host::Error& error) {
    if (host::IsConnectionLost(error.number())) {
      convert::AbandonConverting(context);
      throw;
    }
    convert::EndConverting(context);
    ended();
    throw;
  } catch (...) {
    convert::EndConverting(context);
    ended();
    throw;
  }
  return std::nullopt;
}

// --- The points --------------------------------------------------------------------

// The test part converted with Gliederwerk's own code, as Gliederwerk runs
// it after its info box, and the product it made read back. A conversion
// that fails ends as Gliederwerk's does: converting ends (the user's display
// settings go back), unless CATIA is gone, and the failure is noted with the
// place, as Gliederwerk reports it. A paste that the conversion's own check
// did not trust is no error of CATIA's: the point notes what the check found,
// as Gliederwerk's report words it, and the check goes on.
void Conversion(ProbeEnv& env, Observation& seen) {
  const Ref document = BuildTestPart(env.application, env.note, env.designModes);
  // Declared before the context, whose stop window points to it to the end.
  NeverStop never;
  convert::ConversionContext context;
  context.application = env.application;
  context.partDocument = host::As(document, host::kind::kPartDocument);
  const auto before = DocumentNames(env.application);
  env.meter.clearOpenBodyStarts();
  env.meter.startTiming();
  const int64_t first_call = env.meter.calls();
  const auto record = [&] {
    env.conversion.productDocument = context.productDocument;
    env.conversion.calls = env.meter.calls() - first_call;
    const std::vector<double>& starts = env.meter.openBodyStarts();
    const double end = env.meter.now();
    for (size_t i = 0; i < starts.size(); ++i)
      env.conversion.openBodyMilliseconds.push_back((i + 1 < starts.size() ? starts[i + 1] : end) -
                                                    starts[i]);
    env.conversion.times = env.meter.stopTiming();
    for (const auto& name : DocumentNames(env.application))
      if (std::find(before.begin(), before.end(), name) == before.end())
        env.conversion.documents.push_back(name);
  };
  // After a failure, once converting has ended: the place is noted and what
  // the conversion made is recorded for the probes after it.
  const auto ended = [&] {
    if (context.place) seen.note(u"Stelle", convert::PlaceText(*context.place));
    try {
      record();
    } catch (const host::Error& error) {
      // The failure that ended the conversion is the one to report.
      if (host::IsConnectionLost(error.number())) throw;
    }
  };
  if (const auto finding = ConvertAsGliederwerk(context, never, ended)) {
    seen.note(u"Befund", *finding);
    return;
  }
  record();
  std::u16string tree;
  ReadBack(host::RootProductOf(context.productDocument), 0, tree);
  seen.note(u"Produkt", tree);
}

void DocumentsAdd(ProbeEnv& env, Observation& seen) {
  const int32_t windows = host::Count(host::Windows(env.application));
  const Ref document = host::Add(host::Documents(env.application), host::document_kind::kPart);
  const std::u16string name = host::Name(document);
  seen.note(u"Name des neuen Dokuments", NumberedForm(name));
  seen.note(u"neue Fenster", Number(host::Count(host::Windows(env.application)) - windows));
  seen.note(u"das neue ist das aktive Dokument",
            texts::YesNo(host::Name(host::ActiveDocument(env.application)) == name));
  seen.note(u"sein Fenster ist das aktive Fenster",
            texts::YesNo(host::Name(host::ActiveWindow(env.application)) == name));
}

void AddNewComponent(ProbeEnv& env, Observation& seen) {
  const Ref document = NewProductDocument(env.application);
  const std::u16string active = host::Name(host::ActiveDocument(env.application));
  const int32_t windows = host::Count(host::Windows(env.application));
  const auto before = DocumentNames(env.application);
  host::AddProductChild(host::ChildProducts(host::RootProductOf(document)),
                        host::document_kind::kPart, u"GWP_Bauteil");
  seen.note(u"neue Dokumente", NewNames(before, DocumentNames(env.application)));
  seen.note(u"neue Fenster", Number(host::Count(host::Windows(env.application)) - windows));
  seen.note(u"das aktive Dokument bleibt",
            texts::YesNo(host::Name(host::ActiveDocument(env.application)) == active));
}

void AddNewProduct(ProbeEnv& env, Observation& seen) {
  const Ref document = NewProductDocument(env.application);
  const auto before = DocumentNames(env.application);
  host::AddComponent(host::ChildProducts(host::RootProductOf(document)), u"GWP_Komponente");
  seen.note(u"neue Dokumente", NewNames(before, DocumentNames(env.application)));
}

void GetItem(ProbeEnv& env, Observation& seen) {
  const Ref document = NewProductDocument(env.application);
  const Ref child = host::AddProductChild(host::ChildProducts(host::RootProductOf(document)),
                                          host::document_kind::kPart, u"GWP_Suchteil");
  const std::u16string instance = host::Name(child);
  seen.note(u"Instanzname", instance);
  NoteFound(seen, u"GetItem mit der Teilenummer",
            [&] { return host::ItemByName(document, u"GWP_Suchteil"); });
  NoteFound(seen, u"GetItem mit dem Instanznamen",
            [&] { return host::ItemByName(document, instance); });
}

void ParentChains(ProbeEnv& env, Observation& seen) {
  const Ref document = NewProductDocument(env.application);
  const Ref root = host::RootProductOf(document);
  const Ref root_parent = host::ParentOf(root);
  seen.note(u"Parent des Wurzelprodukts", host::TypeNameOf(root_parent));
  seen.note(u"ist sein Dokument", texts::YesNo(host::Name(root_parent) == host::Name(document)));
  host::AddProductChild(host::ChildProducts(root), host::document_kind::kPart, u"GWP_Elternteil");
  const Ref child_parent = host::ParentOf(host::ItemByName(document, u"GWP_Elternteil"));
  seen.note(u"Parent des Teilkinds (GetItem)", host::TypeNameOf(child_parent));
  seen.note(u"dessen Part", host::TypeNameOf(host::PartOf(child_parent)));
  seen.note(u"Parent der Products", host::TypeNameOf(host::ParentOf(host::ChildProducts(root))));
}

void CopyClears(ProbeEnv& env, Observation& seen) {
  const Source source = NewSource(env.application);
  CopySource(source);
  seen.note(u"Count2 nach Copy", Number(host::SelectionCount(host::SelectionOf(source.document))));
}

// Where the open bodies of a paste onto `part` arrive: directly in the part,
// or in its main body, counted before the paste so that what a site's options
// put into a new part is not counted.
class Landing {
 public:
  explicit Landing(const Ref& part)
      : part_(part),
        direct_(host::Count(host::HybridBodies(part))),
        main_(OpenBodyCount(host::HybridBodies(host::MainBodyOf(part)))) {}
  // The open bodies that arrived directly in the part, and in its main body.
  int32_t direct() const { return host::Count(host::HybridBodies(part_)) - direct_; }
  int32_t inMainBody() const {
    return OpenBodyCount(host::HybridBodies(host::MainBodyOf(part_))) - main_;
  }
  // The last open body that arrived: directly in the part where any did,
  // otherwise in its main body; empty for none.
  Ref last() const {
    if (direct() > 0) {
      const Ref open_bodies = host::HybridBodies(part_);
      return host::Item(open_bodies, host::Count(open_bodies));
    }
    if (inMainBody() > 0) {
      const Ref open_bodies = host::HybridBodies(host::MainBodyOf(part_));
      return host::Item(open_bodies, host::Count(open_bodies));
    }
    return Ref();
  }

 private:
  Ref part_;
  int32_t direct_;
  int32_t main_;
};

void PasteIntoPart(ProbeEnv& env, Observation& seen) {
  const Source source = NewSource(env.application);
  CopySource(source);
  const PartChild child = NewPartChild(env.application, u"GWP_Ziel");
  const Ref& document = child.document;
  const Ref& target = child.part;
  // Wherever the pastes land (the pasteLands point tells where).
  const Landing landing(target);
  for (const std::u16string_view paste : {u"erstes Einf\u00fcgen", u"zweites Einf\u00fcgen"}) {
    PasteOnto(document, target);
    seen.note(std::u16string(paste) + u": offene K\u00f6rper dazu",
              Number(landing.direct() + landing.inMainBody()));
    const Ref pasted = landing.last();
    if (!pasted) continue;
    seen.note(std::u16string(paste) + u": Name", host::Name(pasted));
    seen.note(std::u16string(paste) + u": Elemente", Number(ElementCount(pasted)));
  }
}

void PasteOntoProduct(ProbeEnv& env, Observation& seen) {
  const Source source = NewSource(env.application);
  CopySource(source);
  const Ref document = NewProductDocument(env.application);
  const Ref root = host::RootProductOf(document);
  seen.note(u"Paste auf ein Produkt", Accepted([&] { PasteOnto(document, root); }));
}

void ItemOutOfRange(ProbeEnv& env, Observation& seen) {
  const Ref document = NewProductDocument(env.application);
  const Ref children = host::ChildProducts(host::RootProductOf(document));
  const auto failure = FailureOf([&] { host::Item(children, host::Count(children) + 1); });
  seen.note(u"Item hinter dem letzten",
            failure ? host::HexText(failure->number()) : std::u16string(texts::kAccepted));
}

void ErrorLanguage(ProbeEnv& env, Observation& seen) {
  const Ref document = NewProductDocument(env.application);
  const auto failure = FailureOf([&] { host::ItemByName(document, u"GWP_Unbekannt"); });
  seen.note(u"Beschreibung", failure ? failure->description() : std::u16string(texts::kAccepted));
}

void RootName(ProbeEnv& env, Observation& seen) {
  const Ref document = NewProductDocument(env.application);
  const Ref root = host::RootProductOf(document);
  host::SetProductName(root, u"GWP_Wurzel");
  seen.note(u"PartNumber", host::PartNumber(root));
  seen.note(u"Name", NumberedForm(host::Name(root)));
}

// Puts the user's display settings back when the probe ends, whatever ends it.
class DisplayBack {
 public:
  DisplayBack(const Ref& application, bool refresh, std::u16string status)
      : application_(application), refresh_(refresh), status_(std::move(status)) {}
  ~DisplayBack() {
    try {
      host::SetRefreshDisplay(application_, refresh_);
    } catch (...) {
    }
    try {
      host::SetStatusBar(application_, status_);
    } catch (...) {
    }
  }

 private:
  Ref application_;
  bool refresh_;
  std::u16string status_;
};

void DisplaySettings(ProbeEnv& env, Observation& seen) {
  const DisplayBack back(env.application, host::RefreshDisplay(env.application),
                         host::StatusBar(env.application));
  for (const bool refresh : {false, true}) {
    host::SetRefreshDisplay(env.application, refresh);
    seen.note(std::u16string(u"RefreshDisplay nach ") + std::u16string(texts::YesNo(refresh)),
              texts::YesNo(host::RefreshDisplay(env.application)));
  }
  host::SetStatusBar(env.application, u"Gliederwerk-Pr\u00fcfung: Statuszeile");
  seen.note(u"StatusBar gelesen", host::StatusBar(env.application));
}

void UmlautPartNumber(ProbeEnv& env, Observation& seen) {
  const Ref document = NewProductDocument(env.application);
  const Ref root = host::RootProductOf(document);
  host::SetProductName(root, u"GWP_Pr\u00fcfteil_\u00c4\u00df");
  seen.note(u"PartNumber gelesen", host::PartNumber(root));
}

// --- The probes of what a site's options and CATIA's paste may change ---------------

// What a new part holds: its bodies, its open bodies directly in it and its
// axis systems, counted (their names depend on CATIA's language).
void NoteNewPart(const std::u16string& how, const Ref& part, Observation& seen) {
  seen.note(how + u": K\u00f6rper", Number(host::Count(host::BodiesOf(part))));
  seen.note(how + u": offene K\u00f6rper", Number(host::Count(host::HybridBodies(part))));
  seen.note(how + u": Achsensysteme", Number(host::Count(host::AxisSystemsOf(part))));
}

// What Documents.Add("Part") and AddNewComponent("Part", …) give, read back.
void NewPart(ProbeEnv& env, Observation& seen) {
  const Ref added = host::Add(host::Documents(env.application), host::document_kind::kPart);
  NoteNewPart(u"Documents.Add", host::PartOf(added), seen);
  NoteNewPart(u"AddNewComponent", NewPartChild(env.application, u"GWP_Neuteil").part, seen);
}

// Where a paste onto a new part child lands: directly in the part, or in its
// main body.
void PasteLands(ProbeEnv& env, Observation& seen) {
  const Source source = NewSource(env.application);
  CopySource(source);
  const PartChild child = NewPartChild(env.application, u"GWP_Landeziel");
  const Ref& document = child.document;
  const Ref& target = child.part;
  const Landing landing(target);
  PasteOnto(document, target);
  seen.note(u"offene K\u00f6rper direkt im Teil dazu", Number(landing.direct()));
  seen.note(u"offene K\u00f6rper im Hauptk\u00f6rper dazu", Number(landing.inMainBody()));
}

// Gives the user's status text back when the probe ends, whatever ends it.
class StatusBack {
 public:
  StatusBack(const Ref& application, std::u16string status)
      : application_(application), status_(std::move(status)) {}
  ~StatusBack() {
    try {
      host::SetStatusBar(application_, status_);
    } catch (...) {
    }
  }

 private:
  Ref application_;
  std::u16string status_;
};

// The text put into the status bar, read back after each of Selection.Clear,
// Selection.Add and Paste: whether it still reads as put, or CATIA's prompt
// (in whatever language) has replaced it. A CATIA whose status bar always
// reads its prompt answers as ours does here; the statusBar point tells it.
void StatusAfterSelection(ProbeEnv& env, Observation& seen) {
  const StatusBack back(env.application, host::StatusBar(env.application));
  constexpr std::u16string_view kText = u"Gliederwerk-Pr\u00fcfung: Auswahl";
  const auto after = [&](std::u16string_view call, const std::function<void()>& selection_call) {
    host::SetStatusBar(env.application, kText);
    selection_call();
    seen.note(u"nach " + std::u16string(call) + u" steht der Text noch da",
              texts::YesNo(host::StatusBar(env.application) == kText));
  };
  const Source source = NewSource(env.application);
  const Ref selection = host::SelectionOf(source.document);
  after(u"Selection.Clear", [&] { host::SelectionClear(selection); });
  after(u"Selection.Add",
        [&] { host::SelectionAdd(selection, host::As(source.openBody, host::kind::kAnyObject)); });
  host::SelectionCopy(selection);
  const PartChild child = NewPartChild(env.application, u"GWP_Statusziel");
  const Ref& document = child.document;
  const Ref& target = child.part;
  const Ref target_selection = host::SelectionOf(document);
  host::SelectionClear(target_selection);
  host::SelectionAdd(target_selection, host::As(target, host::kind::kAnyObject));
  after(u"Paste", [&] { host::SelectionPaste(target_selection); });
  host::SelectionClear(target_selection);
}

// Count2 right after a Paste of two open bodies: the target alone (1), what
// was pasted (2), or nothing (0).
void SelectionAfterPaste(ProbeEnv& env, Observation& seen) {
  const Source source = NewSource(env.application);
  const Ref part = host::PartOf(source.document);
  const Ref second = host::AddItem(host::HybridBodies(part));
  host::SetName(second, u"GWP_Quelle_2");
  host::AppendShape(second, host::AddPoint(host::ShapeFactoryOf(part), 7, 8, 9));
  host::UpdatePart(part);
  const Ref source_selection = host::SelectionOf(source.document);
  host::SelectionClear(source_selection);
  host::SelectionAdd(source_selection, host::As(source.openBody, host::kind::kAnyObject));
  host::SelectionAdd(source_selection, host::As(second, host::kind::kAnyObject));
  host::SelectionCopy(source_selection);
  const PartChild child = NewPartChild(env.application, u"GWP_Auswahlziel");
  const Ref& document = child.document;
  const Ref& target = child.part;
  const Ref selection = host::SelectionOf(document);
  host::SelectionClear(selection);
  host::SelectionAdd(selection, host::As(target, host::kind::kAnyObject));
  host::SelectionPaste(selection);
  seen.note(u"Count2 nach dem Einf\u00fcgen zweier offener K\u00f6rper",
            Number(host::SelectionCount(selection)));
  host::SelectionClear(selection);
}

// An open body whose point lies on a point of another open body, copied
// alone and pasted into a part of its own: what arrives, before and after
// Part.Update.
void PasteExternal(ProbeEnv& env, Observation& seen) {
  const Ref source = host::Add(host::Documents(env.application), host::document_kind::kPart);
  const Ref part = host::PartOf(source);
  const Ref factory = host::ShapeFactoryOf(part);
  const Ref base = host::AddItem(host::HybridBodies(part));
  host::SetName(base, u"GWP_Basis");
  const Ref base_point = host::AddPoint(factory, 1, 2, 3);
  host::AppendShape(base, base_point);
  const Ref linked = host::AddItem(host::HybridBodies(part));
  host::SetName(linked, u"GWP_Bezogen");
  host::AppendShape(linked,
                    host::AddPointOn(factory, 10, 0, 0, host::ReferenceTo(part, base_point)));
  host::AppendShape(linked, host::AddPoint(factory, 4, 5, 6));
  host::UpdatePart(part);
  const Ref source_selection = host::SelectionOf(source);
  host::SelectionClear(source_selection);
  host::SelectionAdd(source_selection, host::As(linked, host::kind::kAnyObject));
  host::SelectionCopy(source_selection);

  const Ref target_document =
      host::Add(host::Documents(env.application), host::document_kind::kPart);
  const Ref target = host::PartOf(target_document);
  // Wherever the paste lands (the pasteLands point tells where).
  const Landing landing(target);
  const auto arrived = [&](std::u16string_view when) {
    seen.note(std::u16string(when) + u": offene K\u00f6rper dazu",
              Number(landing.direct() + landing.inMainBody()));
    if (const Ref pasted = landing.last())
      seen.note(std::u16string(when) + u": Elemente", Number(ElementCount(pasted)));
  };
  seen.note(u"Einf\u00fcgen", Accepted([&] { PasteOnto(target_document, target); }));
  arrived(u"vor Part.Update");
  seen.note(u"Part.Update", Accepted([&] { host::UpdatePart(target); }));
  arrived(u"nach Part.Update");
}

// A body made with hybrid design on, as CATIA makes every body by default
// since V5R14, in a part of its own: what its HybridBodies answers (Nothing,
// a collection with its Count, or an error), and what Gliederwerk's
// conversion makes of a part holding it. HybridDesignMode is held on for its
// Bodies.Add alone.
void HybridBodyProbe(ProbeEnv& env, Observation& seen) {
  const Ref document = host::Add(host::Documents(env.application), host::document_kind::kPart);
  const Ref part = host::PartOf(document);
  Ref body;
  WithDesignMode(env.application, env.note, DesignModeSwitch::For::kHybridBody, true,
                 env.designModes, [&] { body = host::AddItem(host::BodiesOf(part)); });
  // A side's prefix: a body taken for one with open bodies would get a
  // component on the ejector side.
  host::SetName(body, u"AS_GWP_Hybrid");
  host::UpdatePart(part);
  std::u16string answer;
  const auto failure = FailureOf([&] {
    const Ref open_bodies = host::HybridBodies(body);
    answer = open_bodies
                 ? host::TypeNameOf(open_bodies) + u", Count " + Number(host::Count(open_bodies))
                 : std::u16string(host::kind::kNothing);
  });
  seen.note(u"HybridBodies des hybriden K\u00f6rpers",
            failure ? texts::ErrorText(failure->number(), u"") : answer);

  NeverStop never;
  convert::ConversionContext context;
  context.application = env.application;
  context.partDocument = host::As(document, host::kind::kPartDocument);
  const std::u16string label = u"Umwandlung";
  try {
    if (const auto finding = ConvertAsGliederwerk(context, never, [] {})) {
      seen.note(label, *finding);
      return;
    }
  } catch (const host::Error& error) {
    if (host::IsConnectionLost(error.number())) throw;
    seen.note(label, texts::ErrorText(error.number(), error.description()));
    if (context.place) seen.note(u"Stelle", convert::PlaceText(*context.place));
    return;
  }
  std::u16string tree;
  ReadBack(host::RootProductOf(context.productDocument), 0, tree);
  seen.note(u"Produkt der Umwandlung", tree);
}

// Closing the conversion's product document, with the file alerts off as
// the check closes everything: which of the documents the conversion made
// stay open.
void CloseProduct(ProbeEnv& env, Observation& seen) {
  if (!env.conversion.productDocument)
    throw host::Error(host::hresult::kUnexpected, u"Die Umwandlung hat kein Produkt angelegt.");
  const std::u16string product_name = host::Name(env.conversion.productDocument);
  const bool alerts = host::DisplayFileAlerts(env.application);
  host::SetDisplayFileAlerts(env.application, false);
  const auto failure = FailureOf([&] { host::Close(env.conversion.productDocument); });
  host::SetDisplayFileAlerts(env.application, alerts);
  if (failure) throw *failure;
  const auto after = DocumentNames(env.application);
  // The documents the conversion made that are still open.
  std::u16string still;
  for (const auto& name : after) {
    const auto& made = env.conversion.documents;
    if (name == product_name || std::find(made.begin(), made.end(), name) == made.end()) continue;
    if (!still.empty()) still += u", ";
    still += NumberedForm(name);
  }
  seen.note(u"das Produktdokument ist zu",
            texts::YesNo(std::find(after.begin(), after.end(), product_name) == after.end()));
  seen.note(u"offen geblieben", still.empty() ? std::u16string(texts::kNone) : still);
}

}  // namespace

std::optional<host::Error> FailureOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const host::Error& error) {
    if (host::IsConnectionLost(error.number())) throw;
    return error;
  }
  return std::nullopt;
}

const std::vector<Point>& Points() {
  static const std::vector<Point> points = {
      {"conversion", u"Umwandlung des Testteils mit Gliederwerks eigenem Code", "", Conversion},
      {"documentsAdd", u"Documents.Add: Name, aktives Dokument und Fenster", "documentsAdd",
       DocumentsAdd},
      {"addNewComponent",
       u"AddNewComponent: Name des Dokuments, neues Fenster, aktives Dokument bleibt",
       "addNewComponent", AddNewComponent},
      {"addNewProduct", u"AddNewProduct legt kein Dokument an", "addNewProduct", AddNewProduct},
      {"getItem", u"GetItem mit Teilenummer und mit Instanzname", "getItem", GetItem},
      {"parent", u"Die Parent-Ketten, die Gliederwerk nutzt", "parent", ParentChains},
      {"copy", u"Selection.Copy leert die Auswahl (Count2)", "copy", CopyClears},
      {"paste", u"Paste in ein Teil: ein offener K\u00f6rper direkt im Teil, sein Name", "paste",
       PasteIntoPart},
      {"pasteOntoProduct", u"Paste auf ein Produkt: abgelehnt oder nicht", "pasteOntoProduct",
       PasteOntoProduct},
      {"itemOutOfRange", u"Item au\u00dferhalb der Grenzen: die Fehlernummer", "itemOutOfRange",
       ItemOutOfRange},
      {"errors", u"Die Sprache der Fehlerbeschreibungen von CATIA", "errors", ErrorLanguage},
      {"rootName", u"Name des Wurzelprodukts neben seiner PartNumber", "rootName", RootName},
      {"statusBar", u"RefreshDisplay und StatusBar zur\u00fcckgelesen", "statusBar",
       DisplaySettings},
      {"partNumber", u"Eine Teilenummer mit Umlaut, unver\u00e4ndert zur\u00fcckgelesen",
       "partNumber", UmlautPartNumber},
      {"newPart",
       u"Was ein neues Teil enth\u00e4lt (Documents.Add, AddNewComponent): K\u00f6rper, offene "
       u"K\u00f6rper, Achsensysteme",
       "newPart", NewPart},
      {"pasteLands",
       u"Wohin ein Paste in ein neues Teil kommt: direkt ins Teil oder in seinen Hauptk\u00f6rper",
       "pasteLands", PasteLands},
      {"statusAfterSelection",
       u"Der Text der Statuszeile nach Selection.Clear, Selection.Add und Paste",
       "statusBarAfterSelection", StatusAfterSelection},
      {"selectionAfterPaste", u"Die Auswahl gleich nach einem Paste (Count2)",
       "selectionAfterPaste", SelectionAfterPaste},
      {"pasteExternal",
       u"Paste eines offenen K\u00f6rpers, dessen Punkt auf einem Punkt au\u00dferhalb liegt, vor "
       u"und nach Part.Update",
       "pasteExternal", PasteExternal},
      {"hybridBody",
       u"Ein K\u00f6rper, mit Hybridkonstruktion angelegt: seine HybridBodies und die Umwandlung "
       u"eines Teils mit ihm",
       "", HybridBodyProbe},
      {"close",
       u"Schlie\u00dfen des neuen Produktdokuments: schlie\u00dfen Unterprodukte und Teilkinder "
       u"mit",
       "close", CloseProduct},
  };
  return points;
}

const std::vector<NotProbed>& NotProbedPoints() {
  static const std::vector<NotProbed> rows = {
      {"duplicatePartNumber", u"Eine doppelte Teilenummer",
       u"k\u00f6nnte CATIAs Dialog \u201ePart Number Conflict\u201c \u00f6ffnen und die Sitzung "
       u"blockieren"},
      {"executeBackgroundProcessus", u"ExecuteBackgroundProcessus", u"startet ein Programm"},
      {"userDocuments", u"Alles an Ihren eigenen Dokumenten",
       u"die Pr\u00fcfung arbeitet nur an Dokumenten, die sie selbst angelegt hat"},
  };
  return rows;
}

}  // namespace check
