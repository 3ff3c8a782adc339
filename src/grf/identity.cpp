#include "grf/identity.h"

#include "grf/pseudo.h"

static_assert(kMaxIdentityPayload == kMaxPseudoPayload);

uint32_t identity_payload_size(const GrfIdentity& identity) {
  return pseudo_payload_size("bbbbbbss", {0, 0, 0, 0, 0, 0, identity.name, identity.description});
}

bool identity_fits(const GrfIdentity& identity) {
  return identity_payload_size(identity) <= kMaxIdentityPayload;
}
