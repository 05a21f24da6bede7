/*
 * Opens, hands over and closes the stream behind one handle while keeping two copies of its
 * pointer in step. A successful open sets both copies and records the mapped name and the mode;
 * release clears all four. Callers use the live copy, but the shadow is the one closed, so a
 * damaged live pointer is reported and never reaches fclose.
 */
#include "g_file.h"

#include <cstring>
#include <string>

#include "c_format.h"
#include "input_layer.h"

namespace {

void copy_cut(char* out, const char* text, std::size_t size) {
  const std::size_t n = strnlen(text, size - 1);
  std::memcpy(out, text, n);
  out[n] = '\0';
}

}  // namespace

gFILE::gFILE(input_layer* layer) : layer_(layer) {}

gFILE::~gFILE() { close(); }

gFILE::gFILE(gFILE&& source) noexcept : layer_(source.layer_) { take_over(source); }

gFILE& gFILE::operator=(gFILE&& source) noexcept {
  if (this == &source) return *this;
  // A stream still held here would otherwise be left without an owner.
  if (shadow_ != nullptr) release();
  take_over(source);
  return *this;
}

// Overwrites both pointers without closing anything, so a stream held here must be released first.
// The layer is left alone; the move constructor copies it itself.
void gFILE::take_over(gFILE& source) {
  stream_ = source.stream_;
  shadow_ = source.shadow_;
  std::memcpy(name_, source.name_, sizeof name_);
  std::memcpy(mode_, source.mode_, sizeof mode_);
  // The source's destructor still calls close, so a pointer left there would close the stream now
  // owned here.
  source.stream_ = nullptr;
  source.shadow_ = nullptr;
  source.name_[0] = '\0';
  source.mode_[0] = '\0';
}

bool gFILE::test() {
  if (stream_ == shadow_) return true;
  c_printf("\n\n\nError with the file %s. The file pointer is corrupt.\n\n\n\n", name_);
  return false;
}

void gFILE::release() {
  // Only the stream this handle opened is closed: after corruption the live pointer is not one.
  if (shadow_ != nullptr) std::fclose(shadow_);
  stream_ = nullptr;
  shadow_ = nullptr;
  name_[0] = '\0';
  mode_[0] = '\0';
}

void gFILE::close() {
  test();
  release();
}

bool gFILE::open(const char* name, const char* mode) {
  test();
  if (name == nullptr || name[0] == '\0') return false;
  if (mode == nullptr || (mode[0] != 'w' && mode[0] != 'a' && mode[0] != 'r')) return false;
  // A name or mode refused above leaves an earlier stream open; a failure below leaves the handle
  // closed.
  if (stream_ != nullptr) {
    c_printf(
        "\n\nError!!!!!!! opening a file when the previous file was not closed.\nOriginal file: "
        "%s\nNew file: %s\n\n\n",
        name_, name);
    // The earlier stream is closed here so that its text reaches the disk and its descriptor
    // is not leaked.
    release();
  }
  // A copy, since getGopenName strips quotes in place.
  std::string requested(name);
  std::string mapped;
  if (layer_ != nullptr) {
    layer_->getGopenName(requested, mode, mapped, true);
  } else {
    mapped = requested;
  }
  if (mapped.size() >= static_cast<std::size_t>(kNameSize)) {
    c_printf("Error.... name too long!!!\n\n");
    return false;
  }
  if (mapped.empty()) return false;
  FILE* stream = std::fopen(mapped.c_str(), mode);
  if (stream == nullptr) return false;
  stream_ = stream;
  shadow_ = stream;
  copy_cut(name_, mapped.c_str(), sizeof name_);
  copy_cut(mode_, mode, sizeof mode_);
  return true;
}

void gFILE::printdata() {
  c_printf("Name: %s\nFormat: %s\nSuccess? %s\nFile *=%x\n", name_, mode_, "TRUE",
           static_cast<const void*>(stream_));
}
