#include "driver/run_settings.h"

namespace {

uint8_t initial(const RunSettings& settings, size_t i) {
  return i < settings.initials.size() ? static_cast<uint8_t>(settings.initials[i]) : 0;
}

}  // namespace

GrfIdentity grf_identity(const RunSettings& settings) {
  return GrfIdentity{.grfid = {initial(settings, 0), initial(settings, 1),
                               static_cast<uint8_t>(settings.firstbyte & 0xFF),
                               static_cast<uint8_t>(settings.secondbyte & 0xFF)},
                     .name = settings.name,
                     .description = settings.description};
}

OutputOptions output_options(const RunSettings& settings) {
  return OutputOptions{.identity = grf_identity(settings),
                       .one_grf = settings.one_grf,
                       .replace = settings.force_delete,
                       .output_name = settings.output_name};
}
