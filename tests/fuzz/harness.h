// What the fuzz targets share: a scratch folder of their own per process, the input written
// there as a file, and the smallest intake context the readers need.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "intake/services.h"
#include "store/submission_log.h"
#include "platform/archive/archive.h"
#include "platform/proc/process.h"
#include "store/field_maps.h"
#include "store/general_settings.h"
#include "store/templates.h"
#include "testing/fake_services.h"

namespace vexra::fuzz {

// A private folder under /tmp, made on first use and removed when the process ends; inputs
// never write anywhere else.
const std::filesystem::path& scratch();

// Writes the bytes to scratch()/name and returns the path.
std::filesystem::path write_input(const std::string& name, std::string_view bytes);

// Empties scratch() between runs so one input cannot feed the next.
void clear_scratch();

// What readers promise of text they hand on: valid UTF-8, and no control characters in what
// can reach a mail header (a line break there would start a header of its own).
bool is_utf8(std::string_view s);
bool has_control(std::string_view s);
// Ends the run (a crash the fuzzer reports) when `held` is false.
void expect(bool held, const char* what);

inline std::string_view as_view(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// A fresh intake context per input: recording services, settings whose TEMPDIR is the
// scratch folder, field maps with every role the readers know, and the real extractor and runner.
struct IntakeHarness {
  IntakeHarness();
  intake::IntakeContext context() {
    return {services, state, settings, sub_fields, attach_fields, templates, extractor, runner};
  }

  testing::FakeServices services;
  intake::IntakeState state;
  store::GeneralSettings settings;
  std::vector<store::SubFieldRecord> sub_fields;
  std::vector<store::AttachFieldRecord> attach_fields;
  store::TemplateSet templates;
  platform::archive::LibarchiveExtractor extractor;
  platform::proc::PosixRunner runner;
};

// Everything the readers handed on toward a database (status and error lines, error rows,
// document values, attachment log rows) is valid UTF-8, whatever the input's encoding label.
void expect_utf8_records(const testing::FakeServices& services);

// The promises of the detail and form readers about what they stored.
void expect_clean_submission(const store::SubmissionRecord& sub, const std::vector<store::SubFieldRecord>& map);

}  // namespace vexra::fuzz
