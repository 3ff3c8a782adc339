/*
 * Counts the identity record's payload bytes from its shared field list and compares them with the
 * limit.
 */
#include "grf/identity.h"

uint32_t identity_payload_size(const GrfIdentity& identity) {
  // Any block index would do: it changes a GRFID byte, not the size.
  return with_identity_record(
      identity, 0, [](std::string_view format, std::initializer_list<PseudoValue> values) {
        return pseudo_payload_size(format, values);
      });
}

bool identity_fits(const GrfIdentity& identity) {
  return identity_payload_size(identity) <= kMaxIdentityPayload;
}
