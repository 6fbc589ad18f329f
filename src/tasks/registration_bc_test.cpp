/*
 * Checks bc_schema_name for plain, excluded and cut drawing types, and the fallback texts of
 * planning_result_text and planning_load_text.
 */
#include "tasks/registration_bc.h"

#include <gtest/gtest.h>

#include "tasks/gateway_results.h"

namespace vexra::tasks {
namespace {

TEST(BcSchemaName, FromTheDrawingType) {
  const std::vector<std::string> none;
  struct Case {
    const char* type;
    const char* schema;
  };
  // Covers each XMLSchema rule (empty, no "LGP", lower-case "lgp", FullPlansSubmission) and the
  // two cut types mended by name.
  for (const Case& c : {Case{"", "XMLSchema"}, Case{"Full Plan Submission", "XMLSchema"},
                        Case{"LGPFullPlansSubmission1_0", "XMLSchema"}, Case{"lgpHouseholder1_0", "XMLSchema"},
                        Case{"LGPHouseholder1_0", "LKLGPHouseholder1_0"},
                        Case{"LGPReplacementDoorsAndWindows1", "LKLGPReplacementDoorsAndWindows1_0"},
                        Case{"LGPRegularisationCertificate1_", "LKLGPRegularisationCertificate1_0"}}) {
    EXPECT_EQ(bc_schema_name(c.type, none), c.schema) << c.type;
  }
}

TEST(BcSchemaName, ATypeTheRegisterCutIsMadeWholeFromTheSchemas) {
  const std::string cut = "LGPHouseholderPlanningConsent1";  // 30 characters, as the register keeps it
  ASSERT_EQ(cut.size(), kDrawingTypeSize);
  EXPECT_TRUE(drawing_type_may_be_cut(cut));
  EXPECT_FALSE(drawing_type_may_be_cut("LGPRegularisationCertificate1_"));
  EXPECT_FALSE(drawing_type_may_be_cut("LGPHouseholder1_0"));
  // The one schema that extends the cut name is taken.
  EXPECT_EQ(bc_schema_name(cut, {"LKLGPHouseholderPlanningConsent1_0", "XMLSchema"}),
            "LKLGPHouseholderPlanningConsent1_0");
  // The type as it stands when a schema has that very name, or when the schemas cannot tell.
  EXPECT_EQ(bc_schema_name(cut, {"LK" + cut, "LK" + cut + "_0"}), "LK" + cut);
  // Two candidates cannot be told apart, so the cut name is kept with its LK prefix.
  EXPECT_EQ(bc_schema_name(cut, {"LK" + cut + "_0", "LK" + cut + "_1"}), "LK" + cut);
  EXPECT_EQ(bc_schema_name(cut, {}), "LK" + cut);
}

TEST(GatewayResultTexts, PlanningAndLoadTexts) {
  EXPECT_EQ(planning_result_text(8), "Linkra Session Unique ID Not Found");
  // Codes with no text of their own, such as 11 and -7, share the text of 0.
  EXPECT_EQ(planning_result_text(11), planning_result_text(0));
  EXPECT_EQ(planning_result_text(-7), planning_result_text(0));
  EXPECT_EQ(planning_load_text(-6), "PP XML Extract Error - No Applications");
  EXPECT_EQ(planning_load_text(-8), "PP XML Extract Error - Formatted Ref Num Not Found");
  // Load codes without a text of their own, here 3, 0 and -9, fall back to a generic text carrying
  // the number.
  EXPECT_EQ(planning_load_text(3), "PP XML Extract Error(3)");
  EXPECT_EQ(planning_load_text(0), "PP XML Extract Error(0)");
  EXPECT_EQ(planning_load_text(-9), "PP XML Extract Error(-9)");
}

}  // namespace
}  // namespace vexra::tasks
