#pragma once
// Base for objects with identity (signals, receivers, subjects, files): such
// an object is neither copied nor moved; derive privately or publicly.

class GNonCopyable {
 protected:
  GNonCopyable() = default;
  ~GNonCopyable() = default;

 public:
  GNonCopyable(const GNonCopyable&) = delete;
  GNonCopyable& operator=(const GNonCopyable&) = delete;
};
