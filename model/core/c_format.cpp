/*
 * Turns a layout that check_layout has already accepted, and the values packed by make_arg, into
 * text appended to `out`. render copies the literal runs, parses each conversion again with
 * parse_spec and rebuilds it for snprintf, while text values go through append_text. Arguments are
 * taken strictly in order, a '*' width, then a '*' precision, then the value, which is the order
 * check_layout counts them in.
 */
#include "c_format.h"

#include <climits>

namespace c_format_detail {

void layout_error(const char* problem) { throw std::invalid_argument(problem); }

namespace {

// Appends one snprintf conversion; the spec names the C type that `value` has.
template <class T>
void append_converted(std::string& out, const std::string& spec, T value) {
  char small[256];
  // snprintf returns the full length without the terminator, so 255 characters still fit in
  // `small` and 256 take the second pass below.
  const int n = std::snprintf(small, sizeof small, spec.c_str(), value);
  if (n < 0) return;
  if (static_cast<std::size_t>(n) < sizeof small) {
    out.append(small, static_cast<std::size_t>(n));
    return;
  }
  const std::size_t at = out.size();
  // The extra byte holds the terminator that snprintf writes; the last resize cuts it off again.
  out.resize(at + static_cast<std::size_t>(n) + 1);
  std::snprintf(out.data() + at, static_cast<std::size_t>(n) + 1, spec.c_str(), value);
  out.resize(at + static_cast<std::size_t>(n));
}

// Text is padded and cut here rather than by snprintf: the value need not be terminated.
void append_text(std::string& out, const conversion_spec& c, const c_arg& a) {
  std::size_t length = a.text_length;
  // Precision cuts before width pads: "abcdef" under "%6.3s" gives three spaces and "abc".
  if (c.precision >= 0 && static_cast<std::size_t>(c.precision) < length) {
    length = static_cast<std::size_t>(c.precision);
  }
  const bool left = std::string_view(c.flags, c.flag_count).find('-') != std::string_view::npos;
  const std::size_t pad =
      c.width > 0 && static_cast<std::size_t>(c.width) > length ? c.width - length : 0;
  if (!left) out.append(pad, ' ');
  out.append(a.text, length);
  if (left) out.append(pad, ' ');
}

int star_value(const c_arg& a) {
  if (a.sint > INT_MAX) return INT_MAX;
  // Stops at -INT_MAX rather than INT_MIN so that render can negate a width without overflow.
  if (a.sint < -INT_MAX) return -INT_MAX;
  return static_cast<int>(a.sint);
}

}  // namespace

void render(std::string& out, std::string_view layout, const c_arg* args, std::size_t count) {
  std::size_t next = 0;
  std::size_t pos = 0;
  while (pos < layout.size()) {
    const std::size_t percent = layout.find('%', pos);
    if (percent == std::string_view::npos) {
      out.append(layout.substr(pos));
      return;
    }
    out.append(layout.substr(pos, percent - pos));
    pos = percent + 1;
    if (pos < layout.size() && layout[pos] == '%') {
      out.push_back('%');
      ++pos;
      continue;
    }
    conversion_spec c;
    if (parse_spec(layout, pos, c) != nullptr) return;  // checked before; never taken
    ++pos;
    if (c.star_width && next < count) {
      c.width = star_value(args[next++]);
      if (c.width < 0) {
        // A negative '*' width means left adjustment, as in C.
        if (c.flag_count < 5) c.flags[c.flag_count++] = '-';
        c.width = -c.width;
      }
    }
    if (c.star_precision && next < count) {
      c.precision = star_value(args[next++]);
      // As in C, a negative '*' precision counts as none given.
      if (c.precision < 0) c.precision = -1;
    }
    if (next >= count) return;
    const c_arg& a = args[next++];
    if (c.letter == 's') {
      append_text(out, c, a);
      continue;
    }
    std::string spec = "%";
    spec.append(c.flags, static_cast<std::size_t>(c.flag_count));
    if (c.width >= 0) spec += std::to_string(c.width);
    if (c.precision >= 0) {
      spec += '.';
      spec += std::to_string(c.precision);
    }
    switch (c.letter) {
      case 'd':
      case 'i':
        // parse_spec drops the layout's own length modifier, and "ll" matches the long long in
        // c_arg: 70000 under "%hd" prints as 70000.
        append_converted(out, spec + "ll" + c.letter, a.sint);
        break;
      case 'u':
      case 'o':
      case 'x':
      case 'X':
        append_converted(out, spec + "ll" + c.letter, a.uint);
        break;
      case 'c':
        // Keeps the low byte, so 321 prints as character 65, and passes the int that "%c" expects.
        append_converted(out, spec + 'c', static_cast<int>(static_cast<unsigned char>(a.uint)));
        break;
      case 'p':
        append_converted(out, spec + 'p', a.pointer);
        break;
      default:
        // The floating conversions end here; integers work too because make_arg also fills `real`
        // for them.
        append_converted(out, spec + c.letter, a.real);
        break;
    }
  }
}

}  // namespace c_format_detail
