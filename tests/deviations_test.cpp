// The conversion of the sample in a CATIA that differs from our model in one
// row of host/sim/README.md's deviation table, each deviation alone: it
// converts with the product of a clean run, the part children holding what
// the site's options put there besides the copy, or it ends with a clear
// report and deletes nothing. A silently wrong product is never an outcome.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "host/sim/fixture.h"
#include "host/sim/objects.h"
#include "host/sim/session.h"
#include "host/text.h"
#include "run_fixture.h"
#include "samples/sample_session.h"

namespace {

using host::sim::Session;
using testing_support::CallNames;
using testing_support::RunMain;
using Json = nlohmann::ordered_json;

enum class Ends {
  kAsClean,   // converted; the product is that of a clean run
  kReported,  // failed with a report; what was made before stays
};

// Where a part child holds its copy, beside what CATIA made with the part.
enum class Layout {
  kAlone,            // directly in the part, the only open body
  kAfterDefaultSet,  // directly in the part, after the empty "Geometrical Set.1"
  kInMainBody,       // in the part's main body
};

struct Row {
  std::string_view key;
  Ends ends;
  Layout layout;
  const char* differs;  // what else the run does otherwise than in a clean run
  // HybridDesignMode in the run: on, our model's default, but where the
  // deviation acts on a standard main body only.
  bool hybrid_design = true;
};

// One row for each deviation key.
constexpr Row kRows[] = {
    {"documentsAdd", Ends::kAsClean, Layout::kAlone,
     "the product document's window is not made active: the reframe goes to the part's window"},
    {"addNewComponent", Ends::kAsClean, Layout::kAlone,
     "every new side product and part child has a window of its own"},
    {"addNewProduct", Ends::kAsClean, Layout::kAlone,
     "each body component is a product document of its own"},
    {"getItem", Ends::kAsClean, Layout::kAlone, "nothing: GetItem finds each part number first"},
    {"parent", Ends::kAsClean, Layout::kAlone, "nothing: no Products collection's Parent is read"},
    {"copy", Ends::kAsClean, Layout::kAlone, "nothing: each copy's selection is cleared first"},
    {"paste", Ends::kAsClean, Layout::kAlone,
     "nothing: no paste goes into a part that holds its name"},
    {"pasteOntoProduct", Ends::kAsClean, Layout::kAlone, "nothing: every paste goes onto a part"},
    {"itemOutOfRange", Ends::kAsClean, Layout::kAlone, "nothing: no Item is out of range"},
    {"errors", Ends::kAsClean, Layout::kAlone, "nothing: no lookup fails"},
    {"rootName", Ends::kAsClean, Layout::kAlone, "nothing: the root's Name is not read"},
    {"statusBar", Ends::kAsClean, Layout::kAlone,
     "the status text read at the start is CATIA's prompt, and that is what goes back"},
    {"partNumber", Ends::kAsClean, Layout::kAlone,
     "nothing: the part numbers put are ASCII, the others come with AddNewComponent"},
    {"close", Ends::kAsClean, Layout::kAlone, "nothing: the conversion closes no document"},
    {"newPart", Ends::kAsClean, Layout::kAfterDefaultSet,
     "each part child keeps its empty geometrical set before the copy"},
    {"pasteLands", Ends::kAsClean, Layout::kInMainBody,
     "each part child holds its copy in PartBody, a standard body", false},
    {"statusBarAfterSelection", Ends::kAsClean, Layout::kAlone,
     "the progress is put right before each slow call, where the prompt does not replace it"},
    {"selectionAfterPaste", Ends::kAsClean, Layout::kAlone,
     "nothing: the selection is cleared after each paste and before each Add"},
    {"pasteExternal", Ends::kAsClean, Layout::kAlone,
     "nothing: no element of the sample lies on an element outside its open body"},
};

// The sample converted on a CATIA like our model but for its part options:
// HybridDesignMode off.
constexpr Row kHybridDesignOff = {"", Ends::kAsClean, Layout::kAlone,
                                  "each part child's main body is a standard body", false};

// The keys and values of host/sim/README.md's deviation table, in order.
std::vector<std::pair<std::string, std::string>> ReadmeDeviations() {
  std::ifstream in(GLIEDERWERK_SIM_README);
  EXPECT_TRUE(in) << GLIEDERWERK_SIM_README;
  std::vector<std::pair<std::string, std::string>> rows;
  bool in_table = false;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("## ")) in_table = line.starts_with("## Deviations");
    // | `"key": "value"` | row | the session then |
    if (!in_table || !line.starts_with("| `\"")) continue;
    const size_t key_end = line.find('"', 4);
    const size_t value_begin = line.find('"', key_end + 1);
    const size_t value_end = line.find('"', value_begin + 1);
    if (value_end == std::string::npos) {
      ADD_FAILURE() << line;
      continue;
    }
    rows.emplace_back(line.substr(4, key_end - 4),
                      line.substr(value_begin + 1, value_end - value_begin - 1));
  }
  return rows;
}

const Json& Document(const Json& dump, const std::string& name) {
  for (const auto& document : dump["documents"])
    if (document["name"] == name) return document;
  static const Json none;
  ADD_FAILURE() << "no document " << name;
  return none;
}

// The product that a run made: its tree by part numbers, and for each part
// child the open bodies it holds, directly in the part and in its main body,
// the names of its bodies and whether its main body is a hybrid body.
Json ProductOf(const Json& dump, const Json& product) {
  Json children = Json::array();
  for (const auto& child : product["children"]) children.push_back(ProductOf(dump, child));
  Json made = {{"partNumber", product["partNumber"]}, {"children", std::move(children)}};
  if (product["document"].is_string()) {
    const Json& document = Document(dump, product["document"].get<std::string>());
    if (document["type"] == "PartDocument") {
      const Json& part = document["part"];
      Json bodies = Json::array();
      for (const auto& body : part["bodies"]) bodies.push_back(body["name"]);
      made["bodies"] = std::move(bodies);
      made["openBodies"] = part["openBodies"];
      const Json main_body = part["bodies"].empty() ? Json::object() : part["bodies"][0];
      made["inMainBody"] = main_body.value("openBodies", Json::array());
      made["hybridMainBody"] = main_body.value("hybrid", false);
    }
  }
  return made;
}

Json ProductOf(const Json& dump) {
  return ProductOf(dump, Document(dump, "Product1.CATProduct")["product"]);
}

// The clean run's product with each part child's copy where `layout` puts it,
// its main body a hybrid body with `hybrid_design`.
Json Expected(Json product, Layout layout, bool hybrid_design) {
  for (auto& child : product["children"]) child = Expected(child, layout, hybrid_design);
  if (!product.contains("openBodies")) return product;
  product["hybridMainBody"] = hybrid_design;
  const Json copy = product["openBodies"];
  if (layout == Layout::kAfterDefaultSet) {
    product["openBodies"] =
        Json::array({{{"name", "Geometrical Set.1"}, {"elements", Json::array()}}});
    for (const auto& open_body : copy) product["openBodies"].push_back(open_body);
  } else if (layout == Layout::kInMainBody) {
    product["openBodies"] = Json::array();
    product["inMainBody"] = copy;
  }
  return product;
}

size_t PartChildren(const Json& product) {
  size_t count = product.contains("openBodies") ? 1 : 0;
  for (const auto& child : product["children"]) count += PartChildren(child);
  return count;
}

TEST(DeviationsTest, EveryDeviationKeyHasItsRowInTheReadmeAndHere) {
  const auto readme = ReadmeDeviations();
  std::vector<std::pair<std::string, std::string>> keys;
  for (const host::sim::DeviationKey& key : host::sim::kDeviationKeys)
    keys.emplace_back(key.key, key.value);
  EXPECT_EQ(readme, keys);
  std::vector<std::string_view> rows;
  for (const Row& row : kRows) rows.push_back(row.key);
  std::vector<std::string_view> all;
  for (const host::sim::DeviationKey& key : host::sim::kDeviationKeys) all.push_back(key.key);
  EXPECT_EQ(rows, all);
}

TEST(DeviationsTest, TheSampleConvertsAsCleanOrEndsWithAReport) {
  Session clean_session;
  host::sim::LoadFixtureText(clean_session, samples::kSampleSession, "sample");
  const Json sample_part = host::sim::DumpSession(clean_session)["documents"][0]["part"];
  ASSERT_EQ(RunMain(clean_session).result.outcome, app::Outcome::kConverted);
  const Json clean = ProductOf(host::sim::DumpSession(clean_session));
  ASSERT_EQ(PartChildren(clean), 7u);

  std::vector<Row> rows(std::begin(kRows), std::end(kRows));
  rows.push_back(kHybridDesignOff);
  for (const Row& row : rows) {
    const std::string key = row.key.empty() ? "HybridDesignMode off" : std::string(row.key);
    Session session;
    host::sim::LoadFixtureText(session, samples::kSampleSession, "sample");
    if (!row.key.empty()) {
      const auto* deviation =
          std::find_if(std::begin(host::sim::kDeviationKeys), std::end(host::sim::kDeviationKeys),
                       [&](const host::sim::DeviationKey& known) { return known.key == row.key; });
      ASSERT_NE(deviation, std::end(host::sim::kDeviationKeys)) << key;
      session.setDeviation(deviation->deviation);
    }
    session.application().setHybridDesignMode(row.hybrid_design);
    const auto run = RunMain(session);
    const Json dump = host::sim::DumpSession(session);
    EXPECT_EQ(session.liveReferences(), 0) << key;
    // The user's part stays as it was, whatever the run did.
    EXPECT_EQ(dump["documents"][0]["part"], sample_part) << key;
    const auto calls = CallNames(session);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "PartDocument.Close") +
                  std::count(calls.begin(), calls.end(), "ProductDocument.Close"),
              0)
        << key;
    switch (row.ends) {
      case Ends::kAsClean:
        EXPECT_EQ(run.result.outcome, app::Outcome::kConverted) << key << ": " << row.differs;
        EXPECT_EQ(run.boxes.size(), 1u) << key;
        EXPECT_EQ(ProductOf(dump), Expected(clean, row.layout, row.hybrid_design))
            << key << ": " << row.differs;
        break;
      case Ends::kReported:
        EXPECT_EQ(run.result.outcome, app::Outcome::kFailed) << key << ": " << row.differs;
        ASSERT_EQ(run.boxes.size(), 2u) << key;
        EXPECT_EQ(run.boxes[1].box.style, 16) << key;
        EXPECT_TRUE(run.boxes[1].box.text.starts_with(u"Fehler!")) << key;
        break;
    }
  }
}

}  // namespace
