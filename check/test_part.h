#pragma once

#include <string_view>
#include <vector>

#include "check/design_mode.h"
#include "host/object.h"

namespace check {

// The check's test part, with the shape of a real one: bodies with open
// bodies on all three sides, a body without open bodies, an open body
// directly in the part, two open bodies of one name, two bodies of one name
// and an umlaut in a name. Points are the elements. No name holds a blank,
// as CATIA's reference advises.
struct TestOpenBody {
  std::u16string_view name;
  int points;
};
struct TestBody {
  std::u16string_view name;
  std::initializer_list<TestOpenBody> open_bodies;
};
inline constexpr TestBody kTestBodies[] = {
    {u"AS_Pruefplatte", {{u"Kontur", 2}, {u"Bohrungen", 1}}},
    {u"DS_Pruefeinsatz", {{u"K\u00fchlung", 1}, {u"K\u00fchlung", 2}}},
    {u"Pruefhilfe", {{u"Stifte", 1}}},
    {u"Leerkoerper", {}},
    {u"AS_Pruefplatte", {{u"Kontur", 3}}},
};
inline constexpr TestOpenBody kTestOpenBodyInPart = {u"Konstruktion", 1};

// Makes the test part through CATIA's documented members (Documents.Add,
// Part.Bodies, Bodies.Add, Name, HybridBodies.Add, HybridShapeFactory,
// AddNewPointCoord, AppendHybridShape, Part.Update) and returns its document.
// Its bodies are standard bodies, as those of the parts that Gliederwerk
// converts: HybridDesignMode is held off for their Bodies.Add calls alone
// (noted in `note`), and what was done is appended to `switches`. The part's
// main body is made as the site's options make it.
host::Ref BuildTestPart(const host::Ref& application, DesignModeNote& note,
                        std::vector<DesignModeSwitch>& switches);

}  // namespace check
