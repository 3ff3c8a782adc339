// Included inside each revision's namespace in scan_ab.cpp, after that
// revision's record_length.h: one way to call the scan of any revision.
// Revisions before the path was passed to measure_record took it from a
// process-wide setting.

template <typename Path>
bool take_path(Path path) {
  if constexpr (requires(Path p) { set_scan_path(p); })
    return set_scan_path(path);
  else
    return scan_path_available(path);
}

template <typename Path>
RecordFault measure_on(const uint8_t* p, size_t n, uint32_t* length, Path path) {
  if constexpr (requires(Path q) { measure_record(p, n, length, q); })
    return measure_record(p, n, length, path);
  else
    return measure_record(p, n, length);
}
