#include "grf/grf_file.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "common/coding.h"
#include "common/sprite_record.h"

namespace {

// The container-2 signature, after its two zero bytes; the fourth byte
// (0x82) is the one a later container would change.
constexpr uint8_t kSignature[] = {'G', 'R', 'F', 0x82, 0x0D, 0x0A, 0x1A, 0x0A};
constexpr size_t kSignatureVersionAt = 3;  // in kSignature
constexpr size_t kHeader2Bytes = 2 + sizeof(kSignature) + 4 + 1;
// The sprite section's offset counts from the end of its own field.
constexpr uint64_t kSectionOffsetBase = 2 + sizeof(kSignature) + 4;

constexpr uint8_t kInfoReference = 0xFD;  // container 2: a sprite-section ID follows
constexpr uint8_t kActionIdentity = 0x08;
constexpr uint8_t kActionStaticInfo = 0x14;
constexpr uint8_t kActionInclude = 0xFF;  // a pseudo-sprite that holds a file (a sound)
// Of a longer identity or Action 14 record, only this much is read: no
// real one comes near it.
constexpr size_t kMostInfoBytes = 1 << 20;
constexpr size_t kWindow = 256 << 10;

// The file read in order through a window; a few hundred KiB whatever its size.
class Cursor {
 public:
  explicit Cursor(const GrfSource& source) : source_(source) {}

  uint64_t at() const { return pos_; }
  // Moves on, past the end too: what follows then finds nothing to read.
  void skip(uint64_t n) { pos_ += n; }
  void seek(uint64_t to) { pos_ = to; }
  // Whether the n bytes from the position lie in the file.
  bool holds(uint64_t n) const { return pos_ <= source_.size && n <= source_.size - pos_; }
  bool read_failed() const { return read_failed_; }

  // The n bytes at the position, contiguous; null when the file ends first
  // or the read fails.
  const uint8_t* need(size_t n) {
    if (in_window() && n <= window_length_ - (pos_ - window_at_))
      return store_.data() + (pos_ - window_at_);
    if (!holds(n) || read_failed_) return nullptr;
    // What the window holds from the position on is kept, not read again.
    size_t kept = 0;
    if (in_window()) {
      size_t from = static_cast<size_t>(pos_ - window_at_);
      kept = window_length_ - from;
      if (kept) std::memmove(store_.data(), store_.data() + from, kept);
    }
    size_t want =
        static_cast<size_t>(std::min<uint64_t>(std::max(n, kWindow), source_.size - pos_));
    if (store_.size() < want) store_.resize(want);
    window_at_ = pos_;
    window_length_ = kept;
    if (want > kept && !source_.read(pos_ + kept, store_.data() + kept, want - kept)) {
      read_failed_ = true;
      return nullptr;
    }
    window_length_ = want;
    return store_.data();
  }

 private:
  bool in_window() const { return pos_ >= window_at_ && pos_ - window_at_ <= window_length_; }

  const GrfSource& source_;
  std::vector<uint8_t> store_;
  uint64_t window_at_ = 0;  // the file offset of store_[0]
  size_t window_length_ = 0;
  uint64_t pos_ = 0;
  bool read_failed_ = false;
};

class Indexer {
 public:
  Indexer(const GrfSource& source, GrfIndex* index) : in_(source), index_(index) {}

  void run() {
    const uint8_t* head = in_.need(2);
    if (!head) return stop(GrfFault::kNotGrf);
    if (decode_u16(head) != 0) {
      index_->container = 1;
      return container1();
    }
    head = in_.need(kHeader2Bytes);
    if (!head || std::memcmp(head + 2, kSignature, kSignatureVersionAt) != 0 ||
        std::memcmp(head + 2 + kSignatureVersionAt + 1, kSignature + kSignatureVersionAt + 1,
                    sizeof(kSignature) - kSignatureVersionAt - 1) != 0)
      return stop(GrfFault::kNotGrf);
    if (head[2 + kSignatureVersionAt] != kSignature[kSignatureVersionAt]) {
      index_->signature_version = head[2 + kSignatureVersionAt];
      return stop(GrfFault::kUnknownContainer);
    }
    index_->container = 2;
    uint64_t section = kSectionOffsetBase + decode_u32(head + 2 + sizeof(kSignature));
    if (head[kHeader2Bytes - 1] != 0) return stop(GrfFault::kUnknownCompression);
    in_.skip(kHeader2Bytes);
    if (!data_section()) return;
    in_.seek(section);
    if (!in_.holds(0)) return stop(GrfFault::kBadSectionOffset);
    if (!sprite_section()) return;
    resolve_references();
  }

 private:
  // Stops with `fault` at the position, unless the source failed, which is
  // the fault then.
  void stop(GrfFault fault) {
    index_->fault = in_.read_failed() ? GrfFault::kReadFailed : fault;
    index_->fault_offset = in_.at();
  }
  bool stop_at(uint64_t at, GrfFault fault) {
    in_.seek(at);
    stop(fault);
    return false;
  }

  uint32_t next_number() const { return static_cast<uint32_t>(index_->entries.size()); }

  // A pseudo-sprite of `length` data bytes at the position; its identity or
  // static information read on the way.
  bool pseudo(uint32_t length) {
    GrfEntry e;
    e.number = next_number();
    e.offset = in_.at();
    e.length = length;
    if (!in_.holds(length)) return stop_at(e.offset, GrfFault::kCutShort);
    const uint8_t* data = length ? in_.need(1) : nullptr;
    if (length && !data) return stop_at(e.offset, GrfFault::kCutShort);
    e.action = data ? data[0] : 0;
    if (e.number == 0 && length == 4) {
      e.kind = EntryKind::kCount;
      if (!(data = in_.need(4))) return stop_at(e.offset, GrfFault::kCutShort);
      index_->facts.has_count = true;
      index_->facts.declared_count = decode_u32(data);
    } else if (length && e.action == kActionInclude) {
      e.kind = EntryKind::kSound;
    } else if (length && (e.action == kActionIdentity || e.action == kActionStaticInfo)) {
      size_t n = std::min<size_t>(length, kMostInfoBytes);
      if (!(data = in_.need(n))) return stop_at(e.offset, GrfFault::kCutShort);
      if (e.action == kActionIdentity)
        read_identity(data, n, e.number, &index_->facts);
      else
        read_static_info(data, n, &index_->facts);
    }
    index_->entries.push_back(e);
    in_.skip(length);
    return true;
  }

  // Passes a compressed stream that expands to `bytes` bytes, token by token.
  bool pass_stream(uint32_t bytes) {
    while (bytes > 0) {
      const uint8_t* code = in_.need(1);
      if (!code) return false;
      uint32_t n = is_back_reference(*code) ? back_reference_pixels(*code) : literal_pixels(*code);
      if (n > bytes) {
        stop(GrfFault::kBadPixelStream);
        return false;
      }
      bytes -= n;
      in_.skip(is_back_reference(*code) ? kBackReferenceBytes : 1 + n);
    }
    return in_.holds(0);
  }

  void container1() {
    for (;;) {
      uint64_t at = in_.at();
      const uint8_t* p = in_.need(2);
      if (!p) return first_or(at, GrfFault::kCutShort);
      uint32_t size = decode_u16(p);
      if (size == 0) return;  // the end marker (a checksum may follow)
      if (!(p = in_.need(kRecordInfoAt + 1))) return first_or(at, GrfFault::kCutShort);
      uint8_t info = record_info(p);
      if (is_pseudo_sprite(info)) {
        in_.skip(kRecordInfoAt + 1);
        if (!pseudo(size)) return first_or(at, index_->fault);
        continue;
      }
      if (!(p = in_.need(kRecordStreamAt))) return first_or(at, GrfFault::kCutShort);
      RecordHeader h = record_header(p);
      uint64_t length;
      if (size_counts_stored(info)) {
        if (size < kInfoAndHeader) return first_or(at, GrfFault::kBadSpriteSize);
        length = stored_record_length(size);
        in_.skip(length);
        if (!in_.holds(0)) return first_or(at, GrfFault::kCutShort);
      } else {
        if (size < kInfoAndHeader) return first_or(at, GrfFault::kBadSpriteSize);
        in_.skip(kRecordStreamAt);
        if (!pass_stream(expanded_bytes(size)))
          return first_or(at,
                          index_->fault == GrfFault::kNone ? GrfFault::kCutShort : index_->fault);
        length = in_.at() - at;
      }
      GrfVariant v;
      v.offset = at;
      v.length = static_cast<uint32_t>(length);
      v.width = h.width;
      v.height = h.height;
      v.x_offset = h.x_offset;
      v.y_offset = h.y_offset;
      v.type = info;
      add_sprite(at, v.length, 0, 1);
      index_->variants.push_back(v);
    }
  }

  // A fault in container 1: at the first record, the file is not a GRF at all.
  void first_or(uint64_t at, GrfFault fault) {
    bool first = index_->entries.empty();
    in_.seek(at);
    stop(first ? GrfFault::kNotGrf : fault);
    if (first && index_->fault == GrfFault::kNotGrf) index_->container = 0;
  }

  void add_sprite(uint64_t offset, uint32_t length, uint32_t id, uint32_t variants) {
    GrfEntry e;
    e.number = next_number();
    e.kind = EntryKind::kSprite;
    e.offset = offset;
    e.length = length;
    e.sprite_id = id;
    e.first_variant = static_cast<uint32_t>(index_->variants.size());
    e.variant_count = variants;
    index_->entries.push_back(e);
  }

  bool data_section() {
    for (;;) {
      uint64_t at = in_.at();
      const uint8_t* p = in_.need(4);
      if (!p) return stop_at(at, GrfFault::kCutShort);
      uint32_t size = decode_u32(p);
      if (size == 0) {
        in_.skip(4);
        return true;
      }
      if (!(p = in_.need(5))) return stop_at(at, GrfFault::kCutShort);
      uint8_t info = p[4];
      in_.skip(5);
      if (info == kInfoPseudo) {
        if (!pseudo(size)) return false;
        continue;
      }
      if (!in_.holds(size)) return stop_at(at, GrfFault::kCutShort);
      if (info == kInfoReference) {
        if (size != 4) return stop_at(at, GrfFault::kBadSpriteSize);
        if (!(p = in_.need(4))) return stop_at(at, GrfFault::kCutShort);
        add_sprite(in_.at(), size, decode_u32(p), 0);
      } else {
        GrfEntry e;
        e.number = next_number();
        e.kind = EntryKind::kUnknown;
        e.action = info;
        e.offset = in_.at();
        e.length = size;
        index_->entries.push_back(e);
      }
      in_.skip(size);
    }
  }

  struct Group {
    uint32_t first, count;
  };

  bool sprite_section() {
    uint32_t current = 0;  // no group has ID 0: it ends the section
    for (;;) {
      uint64_t at = in_.at();
      const uint8_t* p = in_.need(4);
      if (!p) return stop_at(at, GrfFault::kCutShort);
      uint32_t id = decode_u32(p);
      if (id == 0) return true;
      if (!(p = in_.need(8))) return stop_at(at, GrfFault::kCutShort);
      uint32_t length = decode_u32(p + 4);
      in_.skip(8);
      if (!in_.holds(length)) return stop_at(at, GrfFault::kCutShort);
      if (length == 0) continue;  // the game passes over an empty entry
      size_t head_bytes = std::min<size_t>(length, kChunkedHead2Bytes);
      if (!(p = in_.need(head_bytes))) return stop_at(at, GrfFault::kCutShort);
      SpriteHead2 head;
      ImageFault fault = read_sprite_head2(p, head_bytes, &head);
      if (fault == ImageFault::kTooShort) return stop_at(at, GrfFault::kBadSpriteSize);
      GrfVariant v;
      v.offset = in_.at();
      v.length = length;
      v.type = p[0];
      if (fault != ImageFault::kPseudoSprite) {
        v.width = head.width;
        v.height = head.height;
        v.x_offset = head.x_offset;
        v.y_offset = head.y_offset;
        v.zoom = head.zoom;
        v.colour = head.type & kColourBits;
      } else {
        v.colour = 0;
      }
      // The game looks an ID up where it was last begun, and takes the
      // entries that follow there under the same ID.
      if (id != current) groups_[id] = {static_cast<uint32_t>(index_->variants.size()), 0};
      current = id;
      ++groups_[id].count;
      index_->variants.push_back(v);
      in_.skip(length);
    }
  }

  void resolve_references() {
    for (GrfEntry& e : index_->entries) {
      if (e.kind != EntryKind::kSprite) continue;
      auto found = groups_.find(e.sprite_id);
      if (found == groups_.end()) {
        e.kind = EntryKind::kMissing;
        continue;
      }
      e.first_variant = found->second.first;
      e.variant_count = found->second.count;
      const GrfVariant& first = index_->variants[e.first_variant];
      if (first.type == kTypeData) {
        e.kind = EntryKind::kSound;
        e.offset = first.offset + 1;
        e.length = first.length - 1;
        e.action = kActionInclude;
      }
    }
  }

  Cursor in_;
  GrfIndex* index_;
  std::unordered_map<uint32_t, Group> groups_;
};

}  // namespace

GrfSource memory_source(const uint8_t* bytes, size_t size) {
  GrfSource s;
  s.size = size;
  s.read = [bytes, size](uint64_t offset, uint8_t* dst, size_t n) {
    if (offset > size || n > size - offset) return false;
    std::memcpy(dst, bytes + offset, n);
    return true;
  };
  return s;
}

GrfIndex index_grf(const GrfSource& source) {
  GrfIndex index;
  Indexer(source, &index).run();
  return index;
}

ImageFault decode_variant(int container, const uint8_t* bytes, size_t size, DecodedSprite* sprite) {
  return container == 1 ? decode_sprite1(bytes, size, sprite) : decode_sprite2(bytes, size, sprite);
}

bool read_bytes(const GrfSource& source, uint64_t offset, uint32_t length,
                std::vector<uint8_t>* bytes) {
  bytes->clear();
  if (offset > source.size || length > source.size - offset) return false;
  bytes->resize(length);
  return length == 0 || source.read(offset, bytes->data(), length);
}

ImageFault read_variant(const GrfSource& source, int container, const GrfVariant& variant,
                        DecodedSprite* sprite) {
  *sprite = DecodedSprite();
  // A stream stores at most one byte more for every 128 it expands to.
  if (variant.length > kChunkedHead2Bytes + kMostSpriteBytes + kMostSpriteBytes / 64)
    return ImageFault::kTooLarge;
  std::vector<uint8_t> bytes;
  if (!read_bytes(source, variant.offset, variant.length, &bytes)) return ImageFault::kTooShort;
  return decode_variant(container, bytes.data(), bytes.size(), sprite);
}
