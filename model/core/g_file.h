#pragma once

#include <cstdio>

class input_layer;

// One open file of the model program. The handle owns its stream: exactly one handle refers
// to a given stream, and closing or destroying the handle closes it. A shadow copy of the
// stream pointer, compared before every open and close, reports a handle whose memory was
// overwritten.
class gFILE {
 public:
  static constexpr int kNameSize = 1024;  // 1023 characters and the terminator
  static constexpr int kModeSize = 5;

  explicit gFILE(input_layer* layer = nullptr);
  ~gFILE();

  gFILE(const gFILE&) = delete;
  gFILE& operator=(const gFILE&) = delete;
  // Takes over the source's stream, name and mode (the layer pointer comes along); the source
  // is left closed without closing the stream.
  gFILE(gFILE&& source) noexcept;
  // Takes over the source's stream, name and mode and keeps this handle's own layer; the source
  // is left closed without closing the stream. A stream this handle still held is closed first.
  gFILE& operator=(gFILE&& source) noexcept;

  void SetRIO(input_layer* layer) { layer_ = layer; }

  // Opens `name` (mapped through the layer when there is one) in `mode`; true when open.
  bool open(const char* name, const char* mode);
  void close();
  // False, after printing the corrupt-pointer message, when the stream and its shadow differ.
  bool test();
  void printdata();

  operator FILE*() const { return stream_; }
  bool operator==(FILE* stream) const { return stream_ == stream; }
  bool operator!=(FILE* stream) const { return stream_ != stream; }

  // The name and mode of the open stream (after mapping); empty when closed.
  const char* name() const { return name_; }
  const char* mode() const { return mode_; }

 private:
  friend struct gFILE_test_access;  // lets tests overwrite the stream to provoke the check

  void take_over(gFILE& source);
  // Closes the stream this handle opened and clears the handle, without the check.
  void release();

  FILE* stream_ = nullptr;
  FILE* shadow_ = nullptr;
  char name_[kNameSize] = {};
  char mode_[kModeSize] = {};
  input_layer* layer_ = nullptr;
};
