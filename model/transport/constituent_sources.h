#pragma once

class replace_io;

// The constituent-source reader of a run.
//
// Not built yet: it keeps the run's replacement layer; reading the source file and finding
// the series of its sources come with the transport subsystem.
class ConstituentSourceReader {
 public:
  explicit ConstituentSourceReader(replace_io* replace);
  ConstituentSourceReader(const ConstituentSourceReader&) = delete;
  ConstituentSourceReader& operator=(const ConstituentSourceReader&) = delete;

  replace_io* replacement_layer() const { return replace_; }

 private:
  replace_io* replace_;
};
